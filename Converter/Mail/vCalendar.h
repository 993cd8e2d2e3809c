#pragma once
// Calendar events read from vCalendar 1.0 and iCalendar 2.0 text and written
// as vCalendar 1.0. Dates are local day counts: an event's time written in
// UTC ("Z") or with a TZID is read as that moment in local time, one without
// a zone as it stands; the writer writes local times without a zone.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <memory>
#include <vector>

class QIODevice;
class TvCalendar;

// A date-time or offset text whose fields are no valid date, time or number.
WENDLORE_EXCEPTION(EvCalendarConvertError, Exception)

enum TvCalenderVersion { vv1, vv2 };
enum TvEventStatus { esAccepted, esNeedsAction, esSent, esTentative, esConfirmed, esDeclined, esCompleted, esDelegated };
enum TvEventTransp { etFree, etNotFree, etOther };
enum TvEventClass { ecPublic, ecPrivate, ecConfidential };
enum TvEventCategory {
    caAppointment, caBusiness, caEducation, caHoliday, caMeeting, caMiscellaneous,
    caPersonal, caPhonecall, caSickDay, caSpecialOccasion, caTravel, caVacation
};
// Bit i stands for the category of ordinal i.
using TvEventCategories = std::bitset<12>;

class TvTimeZoneOffset {
public:
    int OffsetFrom = 0; // minutes east of UTC
    TDateTime DTStart = 0;
    int OffsetTo = 0;   // minutes
    QString Name;
    void Assign(const TvTimeZoneOffset& Source);
};

class TvTimeZone {
public:
    explicit TvTimeZone(TvCalendar* Owner = nullptr) : FOwner(Owner) {}
    TvCalendar* Owner() const { return FOwner; }
    QString ID;
    QString URL;
    TvTimeZoneOffset Standard;
    TvTimeZoneOffset Daylight;
    void Assign(const TvTimeZone& Source);
    // <vcardcollection><timezone><id/>...</timezone></vcardcollection>
    QString ToXml() const;
    void LoadFromXml(const QString& XMLData);

private:
    TvCalendar* FOwner;
};

class TvEvent : public TObject {
public:
    explicit TvEvent(TvCalendar* Owner = nullptr) : vTimeZone(Owner) {}
    TDateTime DTEnd = 0;
    TDateTime DTStart = 0;
    int Priority = 0;
    TvEventStatus Status = esNeedsAction;
    QString Summary;
    TvEventTransp Transp = etFree;
    QStringList Description; // one item per text line
    QString URL;
    QString UID;
    QString Location;
    TvEventClass Classification = ecPublic;
    TvEventCategories Categories;
    QStringList Resources;
    QString AlarmMessage;
    TDateTime AlarmTime = 0; // 0: no alarm
    QString Recurrency;      // the recurrence rule text
    TvTimeZone vTimeZone;
    // Copies every property; the time zone by contents.
    void Assign(const TvEvent& Source);
};

class TvEventCollection {
public:
    explicit TvEventCollection(TvCalendar* Owner) : FOwner(Owner) {}
    TvCalendar* GetOwner() const { return FOwner; }
    TvEvent* Add();
    TvEvent* Insert(int Index);
    int Count() const { return static_cast<int>(FItems.size()); }
    TvEvent* GetvEvent(int Index) const;
    void SetvEvent(int Index, const TvEvent& Value);
    void Clear() { FItems.clear(); }
    void Assign(const TvEventCollection& Source);

private:
    TvCalendar* FOwner;
    std::vector<std::unique_ptr<TvEvent>> FItems;
};

class TvCalendar : public TObject {
public:
    TvCalendar();
    TvCalendar(const TvCalendar&) = delete;
    TvCalendar& operator=(const TvCalendar&) = delete;

    TvEventCollection vEvents{this};
    QString ProdID;
    QString TimeZone; // written as TZ
    TvTimeZone vTimeZone{this};
    TvCalenderVersion vCalendarVersion = vv1;
    // The component's own version.
    QString Version() const { return QStringLiteral("1.2.0.0"); }

    void LoadFromFile(const QString& FileName);
    void LoadFromStream(QIODevice& Stream);
    void InsertFromFile(const QString& FileName);
    // Reads from the stream's current position and appends the events found.
    void InsertFromStream(QIODevice& Stream);
    void SaveToFile(const QString& FileName) const;
    // Empties the stream and writes the calendar.
    void SaveToStream(QIODevice& Stream) const;
};

namespace vCalendarText {
// 20240305T090702 and back; TextToDateTime ignores a zone after the fields.
QString DateTimeToText(TDateTime value);
TDateTime TextToDateTime(const QString& text);
// "-0530" -> -330 minutes.
int TextToOffset(const QString& text);
}
