// Contacts of a PDF run: their cards rendered to PDF with their fields and
// picture; nothing of a contact reaches the network.

#include "ContactRun.h"
#include "HtmlFixtures.h"

#include "Converter/Mail/MailTaskOther.h"

namespace {

// Registers the PDF task only if there is none, so one that another test of the same process has
// set stays in use.
struct PdfContactRun : ContactRun {
    PdfContactRun() : ContactRun(mctPDF)
    {
        if (!ConverterManager().GetTask(mctPDF))
            ConverterManager().SetTask(mctPDF, TaskClassOf<TMailTaskOther>(QStringLiteral("TMailTaskOther")));
    }
};

} // namespace

TEST(ContactTaskOther, ContactsBecomePdfCardsWithTheirFieldsAndPicture)
{
    // Magenta, so that a picture fetched from here could not pass for the blue avatar.
    TPictureServer Server(QColor(255, 0, 255));
    // The last character is cut off because the addresses below bring their own slash.
    const QString Base = Server.Url(QString()).chopped(1);
    PdfContactRun R;
    // The web address, the picture and the style sheet in the notes all point at the counting
    // server, so fetching one of them would show in Connections.
    R.Add(NewContact(QStringLiteral("Odile"),
                     {{cfFullName, QStringLiteral("Odile Ferrand")},
                      {cfCompany, QStringLiteral("Harbour Office")},
                      {cfBusinessAddress, QStringLiteral("1 Harbour Road\r\nSaltmere 40021")},
                      {cfBirthday, DateTimeUtil::EncodeDate(1980, 2, 29)},
                      {cfWebAddress, Base + QStringLiteral("/page")},
                      {cfNotes, QStringLiteral("<img src=\"%1/track.png\"><link rel=stylesheet href=\"%1/s.css\">Tea.").arg(Base)},
                      {cfAvatar, SolidPng(60, 60, Qt::blue)}}));
    // A name alone: what the first contact left behind, such as its avatar, would show on this
    // card.
    R.Add(NewContact(QStringLiteral("Tobin"), {{cfFullName, QStringLiteral("Tobin Ashgrove")}}));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 2);
    // The checks below open both files by name, so the test stops here if one is absent.
    ASSERT_EQ(R.Files(), (QStringList{QStringLiteral("Odile.pdf"), QStringLiteral("Tobin.pdf")}));
    const QString F = R.File(QStringLiteral("Odile.pdf"));
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
    const QString Text = PdfText(F);
    for (const char* Want : {"Odile Ferrand", "Harbour Office", "Saltmere 40021", "2/29/1980", "Tea."})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Want))) << Want << "\n" << Text.toStdString();
    // The picture is on the card; the second card has its own (none).
    EXPECT_TRUE(PdfPageHasColor(F, Qt::blue));
    EXPECT_FALSE(PdfPageHasColor(R.File(QStringLiteral("Tobin.pdf")), Qt::blue));
    EXPECT_TRUE(PdfText(R.File(QStringLiteral("Tobin.pdf"))).contains(QStringLiteral("Tobin Ashgrove")));
    EXPECT_EQ(Server.Connections, 0) << "a contact reached the network";
}
