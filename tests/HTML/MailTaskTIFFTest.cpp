// Messages converted to TIFF by the mail task of the rendered outputs, as a
// run does it: attached messages joined after (or before) their parent, one
// output per attached message, combined runs joined, one file per page when
// multi-page output is off, headers and footers painted on every page.
// Pages are identified by a coloured picture at the top of each document.

#include "ContactRun.h"
#include "HtmlFixtures.h"
#include "MailRun.h"
#include "MailTaskFakes.h"

#include "Converter/Mail/MailTaskOther.h"
#include "Platform/Imaging/TiffFile.h"

#include <QFileInfo>

using namespace mailfakes;

namespace {

struct TiffRun : ContactRun {
    TiffRun() : ContactRun(mctTIFF)
    {
        if (!ConverterManager().GetTask(mctTIFF))
            ConverterManager().SetTask(mctTIFF, TaskClassOf<TMailTaskOther>(QStringLiteral("TMailTaskOther")));
        P->SetFileNameTemplate(QStringLiteral("[subject]"));
        // Small colour pages keep the test fast and the pictures visible.
        P->TIFF()->SetDPI(30);
        P->TIFF()->SetCompression(ioTIFF_LZW);
        P->TIFF()->SetColors(tctTrueColor);
        P->Title()->Header().SetText(QString());
        P->Title()->Footer().SetText(QString());
    }
    bool Execute()
    {
        if (P->CombineFiles()) P->SetDestination(Dir.filePath(QStringLiteral("all.tiff")));
        return ContactRun::Execute();
    }
    QStringList Tiffs() const { return Files({QStringLiteral("*.tiff")}); }
    // The colour of the picture on each page of the files, in order: 'R',
    // 'G', 'B', or '-' for a page without one.
    QString Colours(const QStringList& Names) const
    {
        QString S;
        for (const QString& N : Names) {
            TTiffReader T(File(N));
            for (int i = 0; i < T.PageCount(); ++i) {
                const QImage Page = T.ReadPage(i);
                S += ImageHasColor(Page, Qt::red) ? u'R' : ImageHasColor(Page, Qt::green) ? u'G' : ImageHasColor(Page, Qt::blue) ? u'B' : u'-';
            }
        }
        return S;
    }
};

// A message of Pages pages (at the defaults' A4 and margins) whose first
// page shows a picture of Colour. (Two pages would be fitted into one.)
std::shared_ptr<Message> Mail(const QString& Subject, const QColor& Colour, int Pages)
{
    auto M = std::make_shared<Message>();
    M->FSubject = Subject;
    M->FSender = std::make_shared<Recipient>(QStringLiteral("Odile Ferrand"), QStringLiteral("odile@harbour.example"));
    M->FDate = DateTimeUtil::EncodeDate(2022, 5, 2);
    QString Html = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                       .arg(QString::fromLatin1(SolidPng(200, 120, Colour).toBase64()));
    for (int i = 0; i < (Pages - 1) * 55 + 5; ++i) Html += QStringLiteral("<p style=\"margin:0;font-size:16px\">Line %1</p>").arg(i);
    M->FHTML = Html;
    return M;
}

void AttachMessage(const std::shared_ptr<Message>& Parent, const QString& Name, const std::shared_ptr<Message>& Inner)
{
    Parent->AddAttach(Name, QByteArray(), QStringLiteral("message/rfc822"))->Message = Inner;
}

} // namespace

TEST(MailTaskTIFF, AttachedMessagesJoinTheMessagesPages)
{
    const struct {
        bool Multipage;
        bool AttachesFirst;
        QStringList Files;
        const char* Colours;
    } Cases[] = {
        {true, false, {QStringLiteral("Parent.tiff")}, "R--B"},
        {true, true, {QStringLiteral("Parent.tiff")}, "BR--"},
        {false, false,
         {QStringLiteral("Parent_Page1.tiff"), QStringLiteral("Parent_Page2.tiff"), QStringLiteral("Parent_Page3.tiff"),
          QStringLiteral("Parent_Page4.tiff")},
         "R--B"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Multipage << C.AttachesFirst);
        TiffRun R;
        R.P->TIFF()->SetMultipage(C.Multipage);
        TAttachOptions A{aotInfo, aotConvertMsg};
        if (C.AttachesFirst) A.Include(aotAttachesFirst);
        R.P->SetAttach(A);
        auto M = Mail(QStringLiteral("Parent"), Qt::red, 3);
        AttachMessage(M, QStringLiteral("forward.eml"), Mail(QStringLiteral("Forwarded"), Qt::blue, 1));
        R.Add(M);
        M.reset();
        EXPECT_TRUE(R.Execute());
        ASSERT_EQ(R.Tiffs(), C.Files) << R.Files().join(u',').toStdString();
        EXPECT_EQ(R.Colours(C.Files), QLatin1String(C.Colours));
        // Joined pages keep the form they were written in.
        const TTiffInfo Info = TiffInfo(R.File(C.Files.first()));
        ASSERT_TRUE(Info.Ok);
        for (const auto& Page : Info.Pages) {
            EXPECT_EQ(Page.value(QStringLiteral("Compression Scheme")), QStringLiteral("LZW"));
            EXPECT_EQ(Page.value(QStringLiteral("Resolution")), QStringLiteral("30, 30 pixels/inch"));
        }
    }
}

TEST(MailTaskTIFF, OneOutputPerAttachedMessage)
{
    TiffRun R;
    R.P->SetAttach(TAttachOptions{aotInfo, aotConvertMsg, aotOneAttachPerMail});
    auto M = Mail(QStringLiteral("Parent"), Qt::red, 1);
    AttachMessage(M, QStringLiteral("green.eml"), Mail(QStringLiteral("Green"), Qt::green, 1));
    AttachMessage(M, QStringLiteral("blue.eml"), Mail(QStringLiteral("Blue"), Qt::blue, 3));
    R.Add(M);
    M.reset();
    EXPECT_TRUE(R.Execute());
    // " [attach]" becomes each attached message's file name; the message's
    // own file is gone.
    const QStringList Files = R.Tiffs();
    ASSERT_EQ(Files.size(), 2) << Files.join(u',').toStdString();
    EXPECT_FALSE(Files.contains(QStringLiteral("Parent.tiff")));
    QString Green, Blue;
    for (const QString& F : Files) (F.contains(QStringLiteral("green")) ? Green : Blue) = F;
    EXPECT_TRUE(Green.startsWith(QStringLiteral("Parent Parent green"))) << Green.toStdString();
    EXPECT_TRUE(Blue.startsWith(QStringLiteral("Parent Parent blue"))) << Blue.toStdString();
    EXPECT_EQ(R.Colours({Green}), QStringLiteral("RG"));
    EXPECT_EQ(R.Colours({Blue}), QStringLiteral("RB--"));
}

TEST(MailTaskTIFF, CombinedRunIsOneFileOrOneFilePerPage)
{
    for (bool Multipage : {true, false}) {
        SCOPED_TRACE(Multipage);
        TiffRun R;
        R.P->SetCombineFiles(true);
        R.P->TIFF()->SetMultipage(Multipage);
        R.Add(Mail(QStringLiteral("One"), Qt::red, 1));
        R.Add(Mail(QStringLiteral("Two"), Qt::green, 3));
        R.Add(Mail(QStringLiteral("Three"), Qt::blue, 1));
        EXPECT_TRUE(R.Execute());
        const QStringList Want = Multipage ? QStringList{QStringLiteral("all.tiff")}
                                           : QStringList{QStringLiteral("all_Page1.tiff"), QStringLiteral("all_Page2.tiff"),
                                                         QStringLiteral("all_Page3.tiff"), QStringLiteral("all_Page4.tiff"),
                                                         QStringLiteral("all_Page5.tiff")};
        ASSERT_EQ(R.Tiffs(), Want);
        EXPECT_EQ(R.Colours(Want), QStringLiteral("RG--B"));
    }
    // A combined run of one message still writes its destination.
    TiffRun R;
    R.P->SetCombineFiles(true);
    R.Add(Mail(QStringLiteral("Alone"), Qt::red, 1));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Tiffs(), QStringList{QStringLiteral("all.tiff")});
}

TEST(MailTaskTIFF, ContactCardsJoinACombinedRun)
{
    TiffRun R;
    R.P->SetCombineFiles(true);
    R.Add(Mail(QStringLiteral("Message"), Qt::red, 1));
    R.Add(NewContact(QStringLiteral("Odile"), {{cfFullName, QStringLiteral("Odile Ferrand")}, {cfAvatar, SolidPng(90, 90, Qt::blue)}}));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Tiffs(), QStringList{QStringLiteral("all.tiff")});
    EXPECT_EQ(R.Colours({QStringLiteral("all.tiff")}), QStringLiteral("RB"));
}

TEST(MailTaskTIFF, HeadersAndFootersArePaintedOnEveryPage)
{
    // Ink in the top and bottom bands of each page (the paper margins are
    // otherwise blank).
    auto Ink = [](const QImage& Page, bool Top) {
        int N = 0;
        const int Band = Page.height() / 40;
        for (int y = Top ? 0 : Page.height() - Band; y < (Top ? Band : Page.height()); ++y)
            for (int x = 0; x < Page.width(); ++x) N += qGray(Page.pixel(x, y)) < 128;
        return N > 0;
    };
    const struct {
        const char* Header;
        const char* Footer;
    } Cases[] = {{"Page [page] of [pages]", ""}, {"", "Printed [date]"}, {"", ""}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Header);
        TiffRun R;
        R.P->TIFF()->SetDPI(96);
        R.P->TIFF()->SetCompression(ioTIFF_G4FAX);
        R.P->Title()->Header().SetText(QString::fromUtf8(C.Header));
        R.P->Title()->Footer().SetText(QString::fromUtf8(C.Footer));
        R.Add(Mail(QStringLiteral("Stamped"), Qt::red, 3));
        EXPECT_TRUE(R.Execute());
        const QString F = R.File(QStringLiteral("Stamped.tiff"));
        TTiffReader T(F);
        ASSERT_EQ(T.PageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const QImage Page = T.ReadPage(i);
            EXPECT_EQ(Ink(Page, true), *C.Header != 0) << i;
            EXPECT_EQ(Ink(Page, false), *C.Footer != 0) << i;
            // Still the fax form asked for.
            EXPECT_EQ(T.PageFormat(i).Compression, TTiffCompression::Group4);
        }
        // The page macros counted the pages.
        if (*C.Header) {
            EXPECT_EQ(R.P->Title()->Numeration().TotalPages(), 3);
        }
    }
}

TEST(MailTaskTIFF, PagesStampedAsDrawnAreThePagesStampedAfterwards)
{
    // A black-and-white message of its own gets its header and footer as its
    // pages are drawn; numbering carried on from document to document makes
    // them be painted on the written file instead. One document: the same
    // numbers, and the same bytes, in one file or one file per page.
    const auto Stamped = [](TIOTIFFCompression Compression, bool Multipage, bool AsDrawn) {
        TiffRun R;
        R.P->TIFF()->SetDPI(96);
        R.P->TIFF()->SetCompression(Compression);
        R.P->TIFF()->SetColors(tctBW);
        R.P->TIFF()->SetMultipage(Multipage);
        R.P->Title()->Header().SetText(QStringLiteral("Page [page] of [pages]"));
        R.P->Title()->Footer().SetText(QStringLiteral("Harbour office"));
        R.P->Title()->Numeration().SetContinuePrevDoc(!AsDrawn);
        R.Add(Mail(QStringLiteral("Stamped"), Qt::red, 3));
        EXPECT_TRUE(R.Execute());
        QStringList Names = R.Tiffs();
        Names.sort();
        EXPECT_EQ(Names.size(), Multipage ? 1 : 3);
        QByteArray All;
        for (const QString& N : Names) {
            QFile F(R.File(N));
            EXPECT_TRUE(F.open(QIODevice::ReadOnly));
            All += N.toUtf8() + '\n' + F.readAll();
        }
        return All;
    };
    for (const TIOTIFFCompression C : {ioTIFF_G4FAX, ioTIFF_LZW})
        for (const bool Multipage : {true, false}) {
            SCOPED_TRACE(QStringLiteral("compression %1, multi-page %2").arg(int(C)).arg(Multipage).toStdString());
            const QByteArray AsDrawn = Stamped(C, Multipage, true);
            EXPECT_GT(AsDrawn.size(), 1000);
            EXPECT_EQ(AsDrawn, Stamped(C, Multipage, false));
        }
}
