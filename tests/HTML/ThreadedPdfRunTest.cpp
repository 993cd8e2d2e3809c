// A PDF run on several threads, whose coming documents are built and laid
// out ahead by helper tasks, writes the files a run on one thread writes,
// under the same names, and tells the same: the helpers take none of the
// attachment names the run hands out, and what they meet is told by the
// run in its turn.
#include "ArchiveRun.h"
#include "PdfRun.h"

#include <gtest/gtest.h>

TEST(ThreadedPdfRun, AttachmentsKeepTheirNamesAndTheirErrorsAsOnOneThread)
{
    PdfRun Register; // the rendered-output task for PDF
    struct Case {
        const char* Name;
        TAttachOptions Attach;
        QString Template; // of attachment names; empty: the default
        QString Filter;
    };
    const Case Cases[] = {
        // One folder for every message's attachments: the names repeat.
        {"saved beside the documents", {aotSave, aotInfo}, QStringLiteral("[attach]"), QString()},
        {"embedded", {aotAttachPDF, aotInfo}, QString(), QString()},
        {"attached messages converted, one dropped", {aotSave, aotInfo, aotConvertMsg}, QStringLiteral("[attach]"),
         QStringLiteral("sender=Odile")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Setup = [&C](TMailProperties& P) {
            P.SetAttach(C.Attach);
            if (!C.Template.isEmpty()) P.SetAttachNameTemplate(C.Template);
            if (!C.Filter.isEmpty()) P.Filter()->SetCmd(C.Filter);
        };
        const TArchiveRun One = TArchiveRun::Make(QStringLiteral("unreadable.olm"), mctPDF, 1, Setup);
        // Every message but the one filtered out is written, the one with a
        // damaged attachment too.
        ASSERT_EQ(One.Ended, QString());
        ASSERT_EQ(One.Counts[liSuccess], C.Filter.isEmpty() ? 5 : 4) << One.Log.join(QLatin1Char('\n')).toStdString();
        // The documents carry the time they were made: their names are compared.
        ExpectSameRun(One, TArchiveRun::Make(QStringLiteral("unreadable.olm"), mctPDF, 0, Setup),
                      [](const QString& Name, const QByteArray& File) {
                          return Name.endsWith(QStringLiteral(".pdf")) ? QByteArray() : File;
                      });
    }
}
