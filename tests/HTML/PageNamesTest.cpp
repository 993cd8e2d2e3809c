// Output names that hold "[last page]", on the real export: each document
// is named with its own page count, in every paged output; its saved
// attachments (and its attached messages') are in folders of the name it
// ends with, and its links to them lead there; a contents page only where
// a message is joined with its attached message, whose bookmarks show no
// macro either.
#include "ArchiveRun.h"
#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Platform/Pdf/PdfEditor.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The pages of one output document, read from its bytes.
int PageCount(TMailConvertType Type, const QByteArray& Bytes)
{
    switch (Type) {
    case mctPDF: return TPdfEditor(Bytes).PageCount();
    case mctXPS: {
        QSet<QByteArray> Pages;
        static const QRegularExpression Page(QStringLiteral("Documents/1/Pages/(\\d+)\\.fpage"));
        for (auto It = Page.globalMatch(QString::fromLatin1(Bytes)); It.hasNext();) Pages.insert(It.next().captured(1).toLatin1());
        return int(Pages.size());
    }
    case mctTIFF: {
        QTemporaryDir Dir;
        const QString F = Dir.filePath(QStringLiteral("page.tiff"));
        WriteTestFile(F, Bytes);
        return TTiffReader(F).PageCount();
    }
    default: return -1;
    }
}

} // namespace

TEST(PageNames, LastPageIsThePageCountOfTheDocumentItNames)
{
    for (TMailConvertType Type : {mctPDF, mctXPS, mctTIFF, mctJPEG}) {
        const QString Ext = MailConvertTypeExt(Type);
        SCOPED_TRACE(Ext.toStdString());
        PdfRun Register(Type); // the rendered-output task for the type
        const TArchiveRun Run = TArchiveRun::Make(QStringLiteral("real.olm"), Type, 0, [](TMailProperties& P) {
            P.SetFileNameTemplate(QStringLiteral("[n:2] p[last page]"));
            P.SetAttach(TAttachOptions{aotSave, aotInfo, aotConvertMsg});
            P.TOC()->SetVisible(true);
            P.TIFF()->SetMultipage(true);
            P.TIFF()->SetDPI(30);
            // Small paper: documents of several pages.
            P.HTMLProperties()->Paper()->SetSize(papEnvC6);
        });
        ASSERT_EQ(Run.Ended, QString());
        // Every message's document, by its number: the page count its name
        // says, and its files (a JPEG document is a picture per page:
        // "name.jpg", "name2.jpg", ...).
        const QRegularExpression Named(QStringLiteral("^(.*/)?(\\d\\d) p(\\d+)\\.") + Ext + u'$');
        QMap<QString, QStringList> Documents;
        for (const QString& Path : Run.Files.keys()) {
            EXPECT_FALSE(Path.contains(u'[')) << Path.toStdString();
            const QRegularExpressionMatch M = Named.match(Path);
            if (M.hasMatch()) Documents[M.captured(2)] << Path;
        }
        ASSERT_GE(Documents.size(), 10) << Run.Files.keys().join(u',').toStdString();
        bool SeveralPages = false;
        for (auto It = Documents.cbegin(); It != Documents.cend(); ++It) {
            // The first page's file has the shortest name.
            QStringList Files = It.value();
            std::sort(Files.begin(), Files.end(), [](const QString& A, const QString& B) { return A.size() < B.size(); });
            const QString Name = Files.front();
            const int Said = Named.match(Name).captured(3).toInt();
            const int Pages = Type == mctJPEG ? int(Files.size()) : PageCount(Type, Run.Files.value(Name));
            EXPECT_EQ(Said, Pages) << Name.toStdString();
            SeveralPages = SeveralPages || Pages > 1;
        }
        EXPECT_TRUE(SeveralPages);
        // Saved attachments are in folders named after their message's
        // document: "[mail]" for its own, "[mail] name.eml" for those of an
        // attached message.
        const QRegularExpression Folder(QStringLiteral("^(.*/)?(\\d\\d p\\d+)( [^/]*)?/[^/]+$"));
        int Saved = 0;
        for (const QString& Path : Run.Files.keys()) {
            const QRegularExpressionMatch M = Folder.match(Path);
            if (!M.hasMatch()) continue;
            ++Saved;
            EXPECT_TRUE(Run.Files.contains(M.captured(1) + M.captured(2) + u'.' + Ext)) << Path.toStdString();
        }
        EXPECT_EQ(Saved, 5);
        if (Type != mctPDF) continue;
        int Links = 0, Contents = 0;
        for (auto It = Documents.cbegin(); It != Documents.cend(); ++It) {
            const QString Name = It.value().front();
            const QString Folder = Name.section(u'/', 0, -2) + u'/';
            // The document's links to attachments lead to them.
            TPdfEditor Pdf(Run.Files.value(Name));
            for (const TPdfUriLink& L : Pdf.TakeUriLinks([](const QByteArray& Uri) { return Uri.startsWith("file://"); })) {
                const QString Target = Folder + QUrl::fromPercentEncoding(L.Uri.mid(7));
                EXPECT_TRUE(Run.Files.contains(Target)) << Name.toStdString() << " links to " << Target.toStdString();
                ++Links;
            }
            QTemporaryDir Dir;
            WriteTestFile(Dir.filePath(QStringLiteral("d.pdf")), Run.Files.value(Name));
            const QString Text = PdfText(Dir.filePath(QStringLiteral("d.pdf")));
            Contents += Text.contains(QStringLiteral("Table of Contents"));
            EXPECT_FALSE(Text.contains(QStringLiteral("[last"))) << Name.toStdString();
        }
        // Each saved attachment is linked from a header; the one message
        // with an attached message has the contents page.
        EXPECT_EQ(Links, Saved);
        EXPECT_EQ(Contents, 1);
    }
}

TEST(PageNames, AFileOfTheFilledNameIsReplacedOnlyAsTheOptionsSay)
{
    // Whether an earlier file may be replaced is asked of the name the
    // document ends with; a message skipped so leaves nothing behind.
    for (TCheckFileMode Mode : {cfmSkip, cfmOverwrite}) {
        SCOPED_TRACE(int(Mode));
        PdfRun R;
        R.P->SetFileNameTemplate(QStringLiteral("[subject] p[last page]"));
        R.P->SetAttach(TAttachOptions{aotSave, aotInfo});
        R.P->SetCheckFileMode(Mode);
        auto M = Mail(QStringLiteral("Budget"), QStringLiteral("<p>One page.</p>"));
        M->AddAttach(QStringLiteral("sheet.txt"), "figures", QStringLiteral("text/plain"));
        R.Add(M);
        M.reset();
        WriteTestFile(R.File(QStringLiteral("Budget p1.pdf")), "earlier output");
        R.Execute();
        QFile Earlier(R.File(QStringLiteral("Budget p1.pdf")));
        ASSERT_TRUE(Earlier.open(QIODevice::ReadOnly));
        if (Mode == cfmSkip) {
            EXPECT_EQ(Earlier.readAll(), QByteArray("earlier output"));
            EXPECT_EQ(R.Files(), QStringList{QStringLiteral("Budget p1.pdf")});
            EXPECT_TRUE(QDir(R.Dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
            EXPECT_EQ(R.Converted, 0);
        } else {
            EXPECT_TRUE(Earlier.readAll().startsWith("%PDF"));
            EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Budget p1.pdf"), QStringLiteral("Budget p1/sheet.txt")}));
            EXPECT_EQ(R.Converted, 1);
        }
    }
}

TEST(PageNames, BracketsOfASubjectAreNoMacros)
{
    // Two messages of one subject holding brackets: each gets its own name,
    // numbered once, whether or not the template waits for the pages.
    struct Case {
        const char* Template;
        QStringList Files;
    };
    const Case Cases[] = {
        {"[subject]", {QStringLiteral("[list] Budget (1).pdf"), QStringLiteral("[list] Budget.pdf")}},
        {"[subject] p[last page]", {QStringLiteral("[list] Budget p1 (1).pdf"), QStringLiteral("[list] Budget p1.pdf")}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Template);
        PdfRun R;
        R.P->SetFileNameTemplate(QString::fromLatin1(C.Template));
        for (int i = 0; i < 2; ++i) R.Add(Mail(QStringLiteral("[list] Budget"), QStringLiteral("<p>One page.</p>")));
        R.Execute();
        EXPECT_EQ(R.Files(), C.Files);
        EXPECT_EQ(R.Converted, 2);
    }
}
