// An EML run on several threads tells what a run on one tells: messages
// built ahead on workers carry what went wrong with their attachments to
// the run's thread, which logs it in the entry's turn; a message the filter
// drops tells nothing on either.
#include "ArchiveRun.h"

#include "Converter/Mail/MailEMLTask.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

void RegisterEml()
{
    if (!ConverterManager().GetTask(mctEML))
        ConverterManager().SetTask(mctEML, TaskClassOf<TMailEMLTask>(QStringLiteral("TMailEMLTask")));
}

// A file without the two stamps of the time of the run: a contact card's
// revision, and the date the mail reader gives an attached message that has
// none.
QByteArray WithoutRunTime(const QByteArray& File)
{
    QList<QByteArray> Lines = File.split('\n');
    Lines.removeIf([](const QByteArray& L) {
        return L.startsWith("REV:") || (L.startsWith("Date: ") && L.size() > 6 && std::isdigit(uchar(L[6])));
    });
    return Lines.join('\n');
}

} // namespace

TEST(ThreadedEmlRun, UnreadableAttachmentsAreToldAsOnOneThread)
{
    RegisterEml();
    struct Case {
        const char* Name;
        const char* Archive;
        QString Filter; // the filter's text, empty: none
        int Files;      // messages written
    };
    const Case Cases[] = {
        {"every message", "unreadable.olm", QString(), 5},
        {"sender filter", "unreadable.olm", QStringLiteral("sender=Odile"), 4},
        {"damaged items", "basic.olm", QString(), 9},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Setup = [&C](TMailProperties& P) {
            if (!C.Filter.isEmpty()) P.Filter()->SetCmd(C.Filter);
        };
        const TArchiveRun One = TArchiveRun::Make(QString::fromLatin1(C.Archive), mctEML, 1, Setup);
        int Eml = 0;
        for (const QString& F : One.Files.keys()) Eml += F.endsWith(QStringLiteral(".eml"));
        EXPECT_EQ(Eml, C.Files) << One.Files.keys().join(QLatin1Char('\n')).toStdString();
        ASSERT_GT(One.Counts[liError], 0) << One.Log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(One.Ended, QString());
        // The same with workers, each way they may share the entries out.
        for (const int Threads : {0, 4, 4}) {
            SCOPED_TRACE(Threads);
            ExpectSameRun(One, TArchiveRun::Make(QString::fromLatin1(C.Archive), mctEML, Threads, Setup),
                          [](const QString&, const QByteArray& File) { return WithoutRunTime(File); });
        }
    }
}

TEST(ThreadedEmlRun, EachAttachmentProblemIsLoggedOnceForItsMessage)
{
    RegisterEml();
    for (const int Threads : {1, 0}) {
        SCOPED_TRACE(Threads);
        const TArchiveRun All = TArchiveRun::Make(QStringLiteral("unreadable.olm"), mctEML, Threads);
        EXPECT_EQ(All.Events(QStringLiteral("The data holds no mail message")),
                  (QStringList{QStringLiteral("error\tminutes.eml\tThe data holds no mail message"),
                               QStringLiteral("error\tdigest.eml\tThe data holds no mail message")}));
        const QStringList Damaged = All.Events(QStringLiteral("\"chart.png\" can not be read:"));
        ASSERT_EQ(Damaged.size(), 1);
        EXPECT_TRUE(Damaged[0].startsWith(QStringLiteral("error\troot\\Inbox\\2\t"))) << Damaged[0].toStdString();
        EXPECT_EQ(All.Events(QStringLiteral("has no data in the source")),
                  QStringList{QStringLiteral("warning\troot\\Inbox\\3\tAttachment \"gone.bin\" has no data in the source; "
                                             "it is written empty")});
        // The message with the damaged attachment is written, and the run goes on past it.
        EXPECT_TRUE(All.Files.contains(QStringLiteral("03. 9_3_2021 - Scanned chart.eml")));
        EXPECT_TRUE(All.Files.contains(QStringLiteral("05. 9_5_2021 - Closing note.eml")));
        EXPECT_EQ(All.Counts[liSuccess], 5);

        // Dropped by the filter: nothing of it is told.
        const TArchiveRun Odile = TArchiveRun::Make(QStringLiteral("unreadable.olm"), mctEML, Threads, [](TMailProperties& P) {
            P.Filter()->SetCmd(QStringLiteral("sender=Odile"));
        });
        EXPECT_TRUE(Odile.Events(QStringLiteral("digest.eml")).isEmpty()) << Odile.Log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Odile.Events(QStringLiteral("gone.bin")).isEmpty());
        EXPECT_EQ(Odile.Events(QStringLiteral("root\\Inbox\\3\tskipped")).size(), 1);
    }
}
