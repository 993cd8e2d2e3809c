// Contacts met in a mail run, written by the contact task of the run's type:
// HTML cards with their pictures, text pages, vCards; the contact templates
// and the pictures they show.

#include "ContactRun.h"

#include "Common/DateTime.h"
#include "Common/xTemplate.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Converter/Mail/Contacts/ContactHash.h"
#include "Converter/Mail/Contacts/ContactInfo.h"
#include "Converter/Mail/Contacts/ContactProp.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailTXTTask.h"
#include "Converter/Mail/VcfContact.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace mailfakes;

namespace {

// Registers the mail tasks of the three types these tests run. The manager is shared by the whole
// test program, so a type that already has a task keeps it and repeated calls change nothing.
void RegisterMailTasks()
{
    TConverterManager& M = ConverterManager();
    if (!M.GetTask(mctHTML)) M.SetTask(mctHTML, TaskClassOf<TMailHTMLTask>(QStringLiteral("TMailHTMLTask")));
    if (!M.GetTask(mctTXT)) M.SetTask(mctTXT, TaskClassOf<TMailTXTTask>(QStringLiteral("TMailTXTTask")));
    if (!M.GetTask(mctEML)) M.SetTask(mctEML, TaskClassOf<TMailEMLTask>(QStringLiteral("TMailEMLTask")));
}

// The base is built first and registers the contact tasks; the mail tasks follow in the body, in
// time for Execute.
struct TypeRun : ContactRun {
    explicit TypeRun(TMailConvertType Type) : ContactRun(Type) { RegisterMailTasks(); }
};

// Encodes an image in memory as the bytes a contact's picture field would hold. Format must be one
// that Qt can write, or the result is empty.
QByteArray Picture(const QImage& Image, const char* Format)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    Image.save(&B, Format);
    return B.data();
}

// A picture of 40 by 30 pixels: red, its left half transparent.
QImage HalfTransparent()
{
    // The format needs an alpha channel. The clear pixels in columns 0 to 19 are black underneath,
    // so a conversion that merely dropped the alpha would show black there and not white.
    QImage I(40, 30, QImage::Format_ARGB32);
    I.fill(Qt::red);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) I.setPixel(x, y, qRgba(0, 0, 0, 0));
    return I;
}

// An archive contact as the reader gives it: texts, the birthday as a day
// count, the notes only as HTML, the picture as bytes.
std::shared_ptr<Contact> Odile(const QString& Name)
{
    // The values are picked for their edge cases: markup in the company, a line break in the
    // office, a null manager, a leap day, and notes with an entity and a remote image. Fields not
    // listed, such as the home address, are missing altogether.
    return NewContact(Name, {{cfFullName, QStringLiteral("Odile Ferrand")},
                             {cfCompany, QStringLiteral("Harbour & Sons <script>alert(1)</script>")},
                             {cfJobTitle, QStringLiteral("Harbour Master")},
                             {cfOffice, QStringLiteral("Pier 4\r\nSecond floor")},
                             {cfManager, QString()},
                             {cfBirthday, DateTimeUtil::EncodeDate(1980, 2, 29)},
                             {cfNotes, QStringLiteral("Prefers <b>tea</b> &amp; <img src=\"http://127.0.0.1:9/t.png\">biscuits.")},
                             {cfAvatar, Picture(HalfTransparent(), "PNG")}});
}

} // namespace

TEST(ContactTasks, EachMailTypeWritesItsContactsInItsOwnForm)
{
    const struct {
        TMailConvertType Type;
        QString File;
        QString Marker;
    } Cases[] = {
        {mctHTML, QStringLiteral("Odile.html"), QStringLiteral("<title>Contact</title>")},
        {mctTXT, QStringLiteral("Odile.txt"), QStringLiteral("Full name: Odile Ferrand\r\n")},
        // A contact of an EML run is a vCard.
        {mctEML, QStringLiteral("Odile.vcf"), QStringLiteral("BEGIN:VCARD")},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File.toStdString());
        TypeRun R(C.Type);
        R.Add(NewContact(QStringLiteral("Odile"), {{cfFullName, QStringLiteral("Odile Ferrand")}}));
        EXPECT_TRUE(R.Execute());
        EXPECT_EQ(R.Converted, 1);
        // The list is exact: a contact without a picture leaves no picture file beside its card.
        EXPECT_EQ(R.Files(), QStringList{C.File});
        EXPECT_TRUE(R.Text(C.File).contains(C.Marker)) << R.Text(C.File).toStdString();
    }
}

// The same text task serves both types, so the outcome follows the type set in the properties and
// not the class of the task.
TEST(ContactTasks, PstRunsSkipContactsAndOtherTypesRefuseThem)
{
    QTemporaryDir Dir;
    for (TMailConvertType Type : {mctPST, mctRTF}) {
        TMailProperties P;
        P.SetConvertType(Type);
        TMailTXTTask Task(&P);
        TContactConvertHelper H;
        const IContactPtr C = NewContact(QStringLiteral("Odile"), {{cfFullName, QStringLiteral("Odile Ferrand")}});
        if (Type == mctPST) {
            EXPECT_EQ(H.ConvertContact(&Task, C, Dir.filePath(QStringLiteral("Odile.pst"))), crSkip);
        } else {
            // Caught by hand because the message is checked too; reaching the line after the call
            // means nothing was thrown.
            try {
                H.ConvertContact(&Task, C, Dir.filePath(QStringLiteral("Odile.rtf")));
                ADD_FAILURE() << "no error";
            } catch (const EInvalidConvertType& E) {
                EXPECT_EQ(E.Message(), QStringLiteral("Can not convert contact to RTF format"));
            }
        }
    }
    // Neither the skip nor the error may leave a file behind.
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}

TEST(ContactTasks, HtmlCardShowsEveryFieldAsTextWithItsPictureBeside)
{
    // The picture's name is the card's with "_ContactPicture.jpg"; in the
    // card it is an address, whatever the name holds.
    for (const QString& Name : {QStringLiteral("Odile"), QStringLiteral("Odile #2 (ü) 100%")}) {
        // The second name holds characters that mean something in an address: a bare # would start
        // a fragment and a bare % an escape. Its "#2 (ü)" has to appear as "%232%20%28%C3%BC%29".
        SCOPED_TRACE(Name.toStdString());
        TypeRun R(mctHTML);
        R.Add(Odile(Name));
        EXPECT_TRUE(R.Execute());
        const QString PictureName = Name + QStringLiteral("_ContactPicture.jpg");
        EXPECT_EQ(R.Files(), (QStringList{Name + QStringLiteral(".html"), PictureName}));
        const QString Html = R.Text(Name + QStringLiteral(".html"));
        EXPECT_TRUE(Html.contains(QStringLiteral("src=\"") + QString::fromLatin1(QUrl::toPercentEncoding(PictureName))
                                  + QLatin1Char('"')));
        // The PNG became a JPEG of its size, its transparent half white.
        QImage Shown;
        // Asserted, not just expected, because the pixel checks below need a loaded image.
        ASSERT_TRUE(Shown.loadFromData(R.Bytes(PictureName), "JPEG"));
        EXPECT_EQ(Shown.size(), QSize(40, 30));
        // JPEG is lossy, so the colours are checked by limits, at x = 5 and x = 35, well away from
        // the edge at x = 20 where the halves blur into each other.
        EXPECT_GT(qGray(Shown.pixel(5, 15)), 240);
        EXPECT_GT(qRed(Shown.pixel(35, 15)), 200);
        EXPECT_LT(qGreen(Shown.pixel(35, 15)), 60);

        // Every value is text: nothing of the contact's is markup.
        EXPECT_TRUE(Html.contains(QStringLiteral(">Harbour &amp; Sons &lt;script&gt;alert&#40;1&#41;&lt;/script&gt;<")));
        // Looks for the raw tag, which the escaped form above does not contain.
        EXPECT_FALSE(Html.contains(QStringLiteral("<script")));
        // The image in the notes must vanish with its address, or opening the card would make a
        // request to it.
        EXPECT_FALSE(Html.contains(QStringLiteral("127.0.0.1")));
        // Two steps show here: the HTML notes are first reduced to "Prefers tea & biscuits.", then
        // that text is escaped, which turns the & into &amp; and the full stop into &#46;.
        EXPECT_TRUE(Html.contains(QStringLiteral(">Prefers tea &amp; biscuits&#46;<"))) << Html.toStdString();
        // The line break becomes a tag of the card's own, so it must not be escaped along with the
        // value.
        EXPECT_TRUE(Html.contains(QStringLiteral(">Pier 4<br>Second floor<")));
        EXPECT_TRUE(Html.contains(QStringLiteral(">2/29/1980<")));
        // Empty and missing fields alike show a blank.
        EXPECT_TRUE(Html.contains(QStringLiteral("<div class=\"contact-field\">&nbsp;</div>")));
        // Template macros are written in square brackets, so a bracket left in the card would be a
        // macro that was not replaced.
        EXPECT_FALSE(Html.contains(QLatin1Char('[')));
    }
}

TEST(ContactTasks, CardsOfACombinedHtmlRunKeepTheirOwnPictures)
{
    TypeRun R(mctHTML);
    // In a combined run the destination is a file, not a folder, and the pictures take their names
    // from it: "all.html" gives "all_ContactPicture.jpg". The second contact's picture would have
    // the same name and gets " (1)".
    R.P->SetCombineFiles(true);
    R.P->SetDestination(R.Dir.filePath(QStringLiteral("all.html")));
    // The two pictures differ in size, 8 by 8 and 16 by 4, so the size of a written file tells
    // whose picture it is.
    QImage Square(8, 8, QImage::Format_RGB32);
    Square.fill(Qt::red);
    R.Add(NewContact(QStringLiteral("Odile"), {{cfAvatar, Picture(Square, "PNG")}}));
    QImage Wide(16, 4, QImage::Format_RGB32);
    Wide.fill(Qt::blue);
    R.Add(NewContact(QStringLiteral("Tobin"), {{cfAvatar, Picture(Wide, "JPEG")}}));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("all.html"), QStringLiteral("all_ContactPicture (1).jpg"),
                                      QStringLiteral("all_ContactPicture.jpg")}));
    const QString Html = R.Text(QStringLiteral("all.html"));
    EXPECT_TRUE(Html.contains(QStringLiteral("src=\"all_ContactPicture.jpg\"")));
    EXPECT_TRUE(Html.contains(QStringLiteral("src=\"all_ContactPicture%20%281%29.jpg\"")));
    // The numbered file holds the second contact's picture, so neither picture has replaced the
    // other.
    EXPECT_EQ(QImage::fromData(R.Bytes(QStringLiteral("all_ContactPicture (1).jpg"))).size(), QSize(16, 4));
}

TEST(ContactTasks, PicturesAreShownOnlyWhenTheyAreImages)
{
    QImage Small(6, 5, QImage::Format_RGB32);
    Small.fill(Qt::green);
    const QByteArray Jpeg = Picture(Small, "JPEG");
    // A JPEG is kept byte for byte; other images become JPEG; anything else is no picture.
    EXPECT_EQ(ContactPictureJPEG(Jpeg), Jpeg);
    // FF D8 are the two bytes a JPEG starts with.
    EXPECT_TRUE(ContactPictureJPEG(Picture(Small, "BMP")).startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(ContactPictureJPEG(Picture(Small, "PNG"))).size(), QSize(6, 5));
    // Nothing at all, markup, a JPEG cut after 20 bytes, and a PPM header claiming 60000 by 60000
    // pixels with 64 bytes behind it. The last would need 10.8 billion bytes at three per pixel,
    // so it must fail without a picture.
    for (const QByteArray& Bad : {QByteArray(), QByteArray("<svg onload=alert(1)>"), Jpeg.left(20),
                                  QByteArray("P6\n60000 60000\n255\n") + QByteArray(64, 'x')})
        EXPECT_TRUE(ContactPictureJPEG(Bad).isEmpty()) << Bad.left(20).toStdString();
}

TEST(ContactTasks, TextPageShowsEmptyFieldsAsNothingAndAddressesOnOneLine)
{
    // The lines of an address are joined with spaces. Here a line that itself holds a space is put
    // in quotes, which keeps the original lines apart, and quotes inside it are doubled; "Quay"
    // and "Saltmere" need none.
    const struct {
        QString Address;
        QString Line;
    } Cases[] = {
        {QStringLiteral("1 Harbour Road\r\nSaltmere 40021"), QStringLiteral("\"1 Harbour Road\" \"Saltmere 40021\"")},
        {QStringLiteral("Quay\nSaltmere"), QStringLiteral("Quay Saltmere")},
        {QStringLiteral("The \"Old\" Quay"), QStringLiteral("\"The \"\"Old\"\" Quay\"")},
    };
    for (const auto& C : Cases) {
        TypeRun R(mctTXT);
        auto Contact = Odile(QStringLiteral("Odile"));
        // Added to the contact after it is made, so one set of other fields serves all three
        // cases.
        Contact->Fields[cfBusinessAddress] = C.Address;
        R.Add(Contact);
        EXPECT_TRUE(R.Execute());
        const QString Text = R.Text(QStringLiteral("Odile.txt"));
        // The line break before the label ties it to the start of a line, so the label cannot
        // match inside another one.
        EXPECT_TRUE(Text.contains(QStringLiteral("\r\nBusiness address: ") + C.Line + QStringLiteral("\r\n")))
            << Text.toStdString();
        // The manager is present but null and the home address is missing; both keep their label
        // with nothing after it.
        EXPECT_TRUE(Text.contains(QStringLiteral("\r\nManager's name: \r\n")));
        EXPECT_TRUE(Text.contains(QStringLiteral("\r\nHome address: \r\n")));
        EXPECT_TRUE(Text.contains(QStringLiteral("\r\nBirthday: 2/29/1980\r\n")));
        // The notes of an archive contact (HTML only) as their text.
        EXPECT_TRUE(Text.endsWith(QStringLiteral("\r\nNotes:\r\nPrefers tea & biscuits.\r\n")));
        // Equal counts mean that each line feed belongs to a CRLF pair. The address with a bare
        // line feed would show up here if it were passed through.
        EXPECT_EQ(Text.count(QStringLiteral("\r\n")), Text.count(QLatin1Char('\n')));
    }
}

TEST(ContactTasks, ContactFilesComeOutWhole)
{
    // A contact file of someone else's address book, as a .vcf source gives it.
    struct VcfEntry : Contact {
        // Read from a file of the test corpus, whose path is joined to the WENDLORE_CORPUS literal
        // when compiling.
        TVcfContact Card{QStringLiteral(WENDLORE_CORPUS "/vcf/contact.vcf")};
        // Fields are answered by the card, so the Fields map of the fake contact stays unused.
        QVariant GetField(TContactField F) override { return Card.GetField(F); }
    };
    TypeRun R(mctTXT);
    R.Add(std::make_shared<VcfEntry>());
    EXPECT_TRUE(R.Execute());
    // Filed as the file's name.
    const QString Text = R.Text(QStringLiteral("contact.txt"));
    // Each text is looked for on its own, so the order of the lines in the page is not tested
    // here.
    for (const char* Line : {"Full name: Test User 1", "Company: CompanyName", "Job title: JobTitle",
                             "E-Mail: email@gmail.com", "Profession: Profession", "Birthday: 1/17/1987",
                             "Department: DepartmentName", "Suffix: Suffix", "Notes:\r\nNotes\r\n"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Line))) << Line << "\n" << Text.toStdString();
}

// One field with two addresses separated by a comma must become two EMAIL lines, and the HTML
// notes plain text. The second contact shares the first one's subject and so its file name.
TEST(ContactTasks, ContactVCardsKeepTheNotesEveryAddressAndEachOther)
{
    TypeRun R(mctEML);
    R.Add(NewContact(QStringLiteral("Odile"), {{cfFullName, QStringLiteral("Odile Ferrand")},
                                               {cfEMail, QStringLiteral("odile@harbour.example,of@home.example")},
                                               {cfNotes, QStringLiteral("Prefers <b>tea</b>.")},
                                               {cfMobilePhone, QStringLiteral("+00 777 0001")}}));
    // Someone else of the same name is a file of their own.
    R.Add(NewContact(QStringLiteral("Odile"), {{cfFullName, QStringLiteral("Odile Ferrand")}}));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 2);
    // The contact added first keeps the plain name and the later one gets " (1)". It is listed
    // first because a space sorts before a full stop.
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Odile (1).vcf"), QStringLiteral("Odile.vcf")}));
    const QString Card = R.Text(QStringLiteral("Odile.vcf"));
    // Counted at the start of a line and up to ; or :, so that an address is found with or without
    // parameters.
    EXPECT_EQ(Card.count(QRegularExpression(QStringLiteral("\nEMAIL[;:]"))), 2) << Card.toStdString();
    EXPECT_TRUE(Card.contains(QStringLiteral("of@home.example")));
    EXPECT_TRUE(Card.contains(QStringLiteral("Prefers tea.")));
    // CELL has to stand among the parameters, before the colon, and the number must keep its plus
    // sign and spaces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nTEL;[^:\r\n]*CELL[^:\r\n]*:\\+00 777 0001")).match(Card).hasMatch());
}

TEST(ContactTemplates, MacroNamesIgnoreCaseAndTheTemplatesUseNoOther)
{
    TContactHash H;
    EXPECT_EQ(H.GetField(QStringLiteral("Full_name")), cfFullName);
    EXPECT_EQ(H.GetField(QStringLiteral("FULL_NAME")), cfFullName);
    EXPECT_EQ(H.GetField(QStringLiteral("notes_txt")), cfNotesTxt);
    EXPECT_EQ(H.GetField(QStringLiteral("Avatar")), cfAvatar);
    // Only case is ignored: without its underscore the name is unknown, and an unknown name throws
    // instead of giving some default field.
    EXPECT_THROW(H.GetField(QStringLiteral("FULLNAME")), Exception);
    // The preview's "phone" and "address" are made of several fields; the
    // card's "card_style" names what its font applies to.
    for (const char* Name : {"CONTACT_TEMPLATE", "CONTACT_TEMPLATE_TXT", "CONTACT_PREVIEW_TEMPLATE"}) {
        TTemplate T(ContactResourceText(QString::fromLatin1(Name)), QStringLiteral("[]:"));
        // Without this, a template that came out empty would pass the loop below with nothing
        // checked.
        EXPECT_GT(T.Count(), 10) << Name;
        for (const TMacro& M : T)
            EXPECT_TRUE(H.Exists(M.Name) || M.IsName(QStringLiteral("phone")) || M.IsName(QStringLiteral("address"))
                        || (M.IsName(QStringLiteral("card_style")) && QLatin1String(Name) == QLatin1String("CONTACT_TEMPLATE")))
                << Name << ": " << M.Name.toStdString();
    }
    // Tied to the present text template: adding or removing a line there changes this count.
    EXPECT_EQ(ContactResourceText(QStringLiteral("CONTACT_TEMPLATE_TXT")).count(QStringLiteral("\r\n")), 29);
    EXPECT_TRUE(QImage::fromData(ContactResource(QStringLiteral("CONTACT_PREVIEW_AVATAR")), "PNG").size() == QSize(128, 128));
}

// Each card colour is checked both ways: the white types must lack the tinted background and have
// the white rule, and HTML and PDF the reverse.
TEST(ContactTemplates, TiffAndJpegCardsHaveAWhiteBackground)
{
    const struct {
        TContactConvertType Type;
        bool White;
    } Cases[] = {{cctHTML, false}, {cctPDF, false}, {cctTIFF, true}, {cctJPEG, true}};
    for (const auto& C : Cases) {
        TContactProperties P;
        P.SetConvertType(C.Type);
        const QString T = P.GetContactTemplate();
        // Negated so that it can be compared with White: the tint is present exactly when the card
        // is not white.
        EXPECT_EQ(!T.contains(QStringLiteral("#E9EDF1")), C.White) << C.Type;
        EXPECT_EQ(T.contains(QStringLiteral("background-color: white; border: 1px solid darkgray; border-collapse")), C.White);
    }
}

TEST(ContactTemplates, PreviewCardShowsTheFieldsAsTextWithAPictureAlways)
{
    TContactInfo Info;
    // Starts with a stale picture under the key the card uses, to show that BuildHTML replaces it
    // and does not add a second entry.
    TContactImages Images{{QStringLiteral("avatar"), QByteArray("old picture")}};
    auto Mobile = NewContact(QStringLiteral("Tobin"), {{cfFullName, QStringLiteral("Tobin <i>Ashgrove</i>")},
                                                       {cfMobilePhone, QStringLiteral(" +00 777 0002 ")},
                                                       {cfDepartment, QStringLiteral("Lamps")},
                                                       {cfEMail, QStringLiteral("t@lw.example,tobin@home.example")},
                                                       {cfNotes, QStringLiteral("Line one\r\nLine two")}});
    const QString Html = Info.BuildHTML(*Mobile, Images);
    EXPECT_EQ(Images.size(), 1);
    // A contact without a picture gets the stock one, so the card's src="avatar" has something to
    // show.
    EXPECT_EQ(Images.value(QStringLiteral("avatar")), ContactResource(QStringLiteral("CONTACT_PREVIEW_AVATAR")));
    EXPECT_TRUE(Html.contains(QStringLiteral("src=\"avatar\"")));
    EXPECT_TRUE(Html.contains(QStringLiteral("Tobin &lt;i&gt;Ashgrove&lt;/i&gt;")));
    // Only the mobile phone: one block.
    EXPECT_TRUE(Html.contains(QStringLiteral("<div class=\"label\">Phone</div><div class=\"field\">Mobile: &#43;00 777 0002</div></td>")))
        << Html.toStdString();
    // No job title, a department: a blank and the department.
    EXPECT_TRUE(Html.contains(QStringLiteral("<div class=\"comment\">&nbsp;Lamps</div>")));
    // The comma between the addresses becomes a line break, while @ and the full stops are escaped
    // as in the full card.
    EXPECT_TRUE(Html.contains(QStringLiteral("t&#64;lw&#46;example<br>tobin&#64;home&#46;example")));
    EXPECT_TRUE(Html.contains(QStringLiteral("Line one<br>Line two<br>")));

    // Uses the same Info and Images again, so anything left over from the first contact would show
    // in this card.
    auto Titled = NewContact(QStringLiteral("Odile"), {{cfJobTitle, QStringLiteral("Harbour Master")},
                                                       {cfDepartment, QStringLiteral("Tides")},
                                                       {cfHomeAddress, QStringLiteral("Saltmere")},
                                                       {cfAvatar, Picture(HalfTransparent(), "PNG")}});
    const QString Card = Info.BuildHTML(*Titled, Images);
    // With both fields present a comma joins them; the card before had only a department and put a
    // blank in the title's place.
    EXPECT_TRUE(Card.contains(QStringLiteral("<div class=\"comment\">Harbour Master, Tides</div>")));
    EXPECT_TRUE(Card.contains(QStringLiteral("<div class=\"label\">Home</div><div class=\"field\">Saltmere</div>")));
    // 40 by 30 is the contact's own picture; the stock one left by the first card is 128 by 128.
    EXPECT_EQ(QImage::fromData(Images.value(QStringLiteral("avatar"))).size(), QSize(40, 30));
}
