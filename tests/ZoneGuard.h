#pragma once
// While it lives, the process runs in the time zone it names (as TZ says),
// as it would on a computer set to that zone; the zone before it comes back
// at its end.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class TZoneGuard {
public:
    explicit TZoneGuard(const char* Zone) : FOld(qgetenv("TZ")), FHadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", Zone);
        tzset();
    }
    ~TZoneGuard()
    {
        if (FHadOld) qputenv("TZ", FOld);
        else qunsetenv("TZ");
        tzset();
    }
    TZoneGuard(const TZoneGuard&) = delete;
    TZoneGuard& operator=(const TZoneGuard&) = delete;

private:
    QByteArray FOld;
    bool FHadOld;
};
