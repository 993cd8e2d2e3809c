// Linked into every test program: before anything else of the program runs
// (a static object, so whatever its main does first), HOME and the user's
// XDG folders point into a private temporary tree, removed when the program
// ends. No test, in whatever order or subset it runs, can then write the
// real user's settings, desktop entries, MIME types or caches, nor can the
// programs and scripts a test starts, which inherit the environment. A test
// that wants a folder of its own sets the variable again. Dates and numbers
// in the user's form are those of the C locale, whatever the machine's: a
// test that wants another locale says so.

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
    }

private:
    QTemporaryDir FDir{QDir::tempPath() + QStringLiteral("/wendlore-test-home-XXXXXX")};
};

const TPrivateHome Home;

} // namespace
