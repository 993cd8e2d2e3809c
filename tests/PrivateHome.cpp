// Linked into every test program: before anything else of the program runs
// (a static object, so whatever its main does first), HOME and the user's
// XDG folders point into a private temporary tree, removed when the program
// ends. No test, in whatever order or subset it runs, can then write the
// real user's settings, desktop entries, MIME types or caches, nor can the
// programs and scripts a test starts, which inherit the environment. A test
// that wants a folder of its own sets the variable again. Dates and numbers
// in the user's form are those of the C locale, whatever the machine's: a
// test that wants another locale says so.
//
// Nor does any test start the desktop's launcher: the first "xdg-open" on
// PATH is one of the private tree, which opens nothing and answers that it
// did. What the program opens would otherwise be shown on the tester's
// desktop, or, the launcher failing on a folder a test already removed,
// the "Please, open link" box would wait for a click inside a later test.
// A test that wants a launcher of its own puts it before this one
// (tests/ui/FakeLauncher.h).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class TPrivateHome {
public:
    TPrivateHome()
    {
        if (!FDir.isValid()) {
            // Never the real folders instead.
            std::fprintf(stderr, "cannot make a private home folder for the tests: %s\n",
                         qPrintable(FDir.errorString()));
            std::abort();
        }
        const QByteArray Home = QFile::encodeName(FDir.path());
        qputenv("HOME", Home);
        qputenv("XDG_CONFIG_HOME", Home + "/.config");
        qputenv("XDG_DATA_HOME", Home + "/.local/share");
        qputenv("XDG_CACHE_HOME", Home + "/.cache");
        qputenv("XDG_STATE_HOME", Home + "/.local/state");
        qputenv("LC_ALL", "C.UTF-8");
        MakeLauncher(Home + "/bin");
    }

private:
    static void MakeLauncher(const QByteArray& Bin)
    {
        QFile Script(QFile::decodeName(Bin) + QStringLiteral("/xdg-open"));
        if (!QDir().mkpath(QFile::decodeName(Bin)) || !Script.open(QIODevice::WriteOnly)
            || Script.write("#!/bin/sh\nexit 0\n") < 0 || !Script.setPermissions(QFile::ReadOwner | QFile::ExeOwner)) {
            std::fprintf(stderr, "cannot make the tests' own desktop launcher\n");
            std::abort();
        }
        qputenv("PATH", Bin + ':' + qgetenv("PATH"));
    }

    QTemporaryDir FDir{QDir::tempPath() + QStringLiteral("/wendlore-test-home-XXXXXX")};
};

const TPrivateHome Home;

} // namespace
