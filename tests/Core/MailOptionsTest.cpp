/*
 * Exercises the mail conversion options from outside: what they save and restore, what choosing a
 * target type changes, how message and attachment names are built, where output goes and which
 * wizard conditions hold. Fakes with fixed content feed the naming calls, so an expected name can
 * be worked out from their values and the template. A test typically builds a fresh options
 * object, chooses the type, sets the template or list, and then compares; the table tests do this
 * once per row. Some tests set state that outlives the options object, such as the default folder,
 * the current directory or the desktop settings, and reset it as their last step.
 */
#include "CoreFixtures.h"
#include "MailOptionFixtures.h"

#include "Common/DateTime.h"
#include "Common/xParallel.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Mail/MeetingIntf.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the three strings it was built with. The recipient used by the file name table has
// different caption and name texts, so the expected result shows that [recipient] matches the
// caption.
class FakeRecipient : public IMailRecipient {
public:
    FakeRecipient(QString C, QString N, QString E) : FC(std::move(C)), FN(std::move(N)), FE(std::move(E)) {}
    QString Caption() override { return FC; }
    QString Name() override { return FN; }
    QString EMail() override { return FE; }
    TMailAddressType EMailType() override { return {}; }
    QString FC, FN, FE;
};

// Tests fill Items directly. There is no enumerator, so code under test has to walk this list with
// Count and GetRecipient.
class FakeRecipients : public IMailRecipientList {
public:
    std::vector<IMailRecipientPtr> Items;
    // at() throws on an index outside the list instead of reading past its end, so a wrong index
    // fails the test visibly.
    IMailRecipientPtr GetRecipient(int Index) override { return Items.at(Index); }
    int Count() override { return static_cast<int>(Items.size()); }
    std::shared_ptr<IEnumerator<IMailRecipient>> GetEnumerator() override { return nullptr; }
};

// Only the file name carries data. Content and AsMailMessage return null, so this fake serves
// naming and not code that reads or converts an attachment.
class FakeAttach : public IMailAttach {
public:
    explicit FakeAttach(QString N) : FN(std::move(N)) {}
    QString FileName() override { return FN; }
    std::shared_ptr<QIODevice> Content() override { return nullptr; }
    QString ContentID() override { return {}; }
    QString ContentType() override { return {}; }
    QString ContentDisposition() override { return {}; }
    QString ContentLocation() override { return {}; }
    std::shared_ptr<IMailMessage> AsMailMessage() override { return nullptr; }
    QString FN;
};

class FakeAttaches : public IMailAttachList {
public:
    std::vector<IMailAttachPtr> Items;
    IMailAttachPtr GetAttach(int Index) override { return Items.at(Index); }
    int Count() override { return static_cast<int>(Items.size()); }
    std::shared_ptr<IEnumerator<IMailAttach>> GetEnumerator() override { return nullptr; }
};

// A complete message with fixed values. The fields are public so that a test can replace just the
// one it is about, before asking for a name.
class FakeMessage : public IMailMessage {
public:
    IMailRecipientPtr Sender() override { return FSender; }
    QString SenderIP() override { return {}; }
    QString Subject() override { return FSubject; }
    // Recipient kinds other than mrtTo give a null list, not an empty one, so a caller has to
    // check before using it.
    IMailRecipientListPtr Recipients(TMailRecipientType T) override { return T == mrtTo ? FTo : nullptr; }
    QString Body(TMailBodyType T) override { return T == mbtText ? FText : T == mbtHTML ? FHTML : QString(); }
    // The same moment is returned for whichever kind of date is asked for, so these tests cannot
    // tell the kinds apart.
    TDateTime Date(TMailDateType) override { return FDate; }
    QString Headers() override { return {}; }
    IMailAttachListPtr Attaches() override { return FAttaches; }

    // The initialisers run for each fake, so recipients or attachments added in one test do not
    // show up in another.
    IMailRecipientPtr FSender = std::make_shared<FakeRecipient>("Ann Lee <ann@x.org>", "Ann Lee", "ann@x.org");
    std::shared_ptr<FakeRecipients> FTo = std::make_shared<FakeRecipients>();
    std::shared_ptr<FakeAttaches> FAttaches = std::make_shared<FakeAttaches>();
    QString FSubject = QStringLiteral("Re: Fwd: Budget");
    // The [body:...] rows of the file name table search this text; changing it changes their
    // expected names.
    QString FText = QStringLiteral("Order no. 4711 shipped");
    QString FHTML;
    // Month, day, hour and minute all differ, so a swapped pair would show: yyyymmdd hhnn must
    // give "20210304 0506".
    TDateTime FDate = DateTimeUtil::EncodeDate(2021, 3, 4) + DateTimeUtil::EncodeTime(5, 6, 7);
};

// It is a message as well as a contact, so it can be passed to GetFileNameByTemplate like any
// other fake.
class FakeContact : public FakeMessage, public IContact {
public:
    // The blanks around the value are deliberate: the expected name has none, which shows that the
    // field is trimmed.
    QVariant GetField(TContactField F) override { return F == cfFileAs ? QVariant(QStringLiteral(" Lee, Ann ")) : QVariant(); }
};

// A calendar item: no sending date, a start.
class FakeAppointment : public FakeMessage, public IMeeting {
public:
    TDateTime AppoitmentStart() override { return FStart; }
    // A TDateTime counts in days, so 1.0 / 24 is one hour: a start at 14:30 ends at 15:30.
    TDateTime AppoitmentEnd() override { return FStart + 1.0 / 24; }
    QString Location() override { return {}; }
    TDateTime FStart = DateTimeUtil::EncodeDate(2024, 9, 12) + DateTimeUtil::EncodeTime(14, 30, 0);
};

} // namespace

// Fixes names, order and grouping of the saved settings. The names are the keys by which a later
// load finds its values, so renaming one would leave values saved under the old name unread.
TEST(MailOptions, NewObjectSavesTheseNames)
{
    TMailProperties P;
    const QStringList Names = SavedNames(P);
    // Own values, in declaration order, after those of the options base.
    QStringList Own;
    // A path without a slash belongs to the options object itself; the others lie in a group below
    // it.
    for (const QString& N : Names)
        if (!N.contains(QLatin1Char('/'))) Own << N;
    // The comparison starts at the first value of this class, so a value added to the options base
    // does not break the expected list.
    const qsizetype First = Own.indexOf(QStringLiteral("UseExternalCSS"));
    // indexOf gives -1 when the name is missing. Stopping here keeps the cut below from starting
    // at a meaningless position.
    ASSERT_GE(First, 0);
    EXPECT_EQ(Own.mid(First),
              QStringList({"UseExternalCSS", "ExternalCSSFile", "CSSStyleName", "TextExportOptions", "Fields", "Attach",
                           "FormatOptions", "PrintMeta", "UseTemplateForSingleItem", "FileNameTemplate", "Counter",
                           "AttachNameTemplate", "ExcludeAttachDocuments", "AttachConvertType", "AttachDefaultExt",
                           "FileNameOptions", "DocConverterOFF"}));
    // Groups below their own keys; the republished rendering groups only once, inside HTMLProperties.
    QStringList Groups;
    // Collects the first part of each nested path once, in order of appearance:
    // "HTMLProperties/Title/Header/Font/Name" counts as "HTMLProperties". A rendering group also
    // saved at the top level would appear here as an extra entry.
    for (const QString& N : Names) {
        const QString G = N.section(QLatin1Char('/'), 0, 0);
        if (N.contains(QLatin1Char('/')) && !Groups.contains(G)) Groups << G;
    }
    EXPECT_EQ(Groups, QStringList({"Format", "Text", "Doc", "ProblemAttach", "UnsupportedAttach", "HTMLProperties", "Layout",
                                   "Filter", "TOC"}));
    EXPECT_TRUE(Names.contains(QStringLiteral("HTMLProperties/Title/Header/Font/Name")));
    EXPECT_TRUE(Names.contains(QStringLiteral("HTMLProperties/Watermark/Font/Name")));
    EXPECT_TRUE(Names.contains(QStringLiteral("TOC/Font/Name")));
    EXPECT_TRUE(Names.contains(QStringLiteral("TOC/Cover/Style")));
    EXPECT_FALSE(Names.contains(QStringLiteral("Filter/Enabled")));
    EXPECT_FALSE(Names.contains(QStringLiteral("Filter/Cmd")));
    // The check uses the last part of the path, so it applies at every depth. The "cmd" values are
    // command forms that change other options, and the "wizard" values are conditions worked out
    // from them, so neither belongs in the settings.
    for (const QString& N : Names) {
        const QString Leaf = N.section(QLatin1Char('/'), -1);
        EXPECT_FALSE(Leaf.startsWith(QLatin1String("cmd"), Qt::CaseInsensitive)) << N.toStdString();
        EXPECT_FALSE(Leaf.startsWith(QLatin1String("wizard"), Qt::CaseInsensitive)) << N.toStdString();
        EXPECT_NE(Leaf, QStringLiteral("ConvertType")) << N.toStdString();
        EXPECT_NE(Leaf, QStringLiteral("UseFileNameTemplate")) << N.toStdString();
        EXPECT_NE(Leaf, QStringLiteral("PrinterName")) << N.toStdString();
    }
}

// Values with the same name in different groups get different texts. If, for example, TOC and
// HTMLProperties/TOC shared one place in the settings, one of the two font names would come back
// in the other's group.
TEST(MailOptions, RoundTripKeepsNestedGroupsApart)
{
    TOLMProperties A, B;
    A.SetConvertType(mctPDF);
    A.SetFileNameTemplate(QStringLiteral("[n:4] [subject:20]"));
    // -1 is also what cmdLastCounter sets, so this special value has to survive saving like an
    // ordinary number.
    A.SetCounter(-1);
    A.SetFields({mitSender, mitRFCHeaders});
    A.SetAttach({aotSave, aotConvertDocuments});
    A.Text()->Font()->SetName(QStringLiteral("TextFont"));
    A.TOC()->Font().Name = QStringLiteral("ContentsFont");
    A.HTMLProperties()->TOC()->Font().Name = QStringLiteral("TocLookFont");
    A.HTMLProperties()->Watermark()->Font().Name = QStringLiteral("MarkFont");
    A.Title()->Header().SetText(QStringLiteral("Head [page]"));
    A.Filter()->SetCmd(QStringLiteral("subject=x"));
    A.TOC()->SetMarginStr(cmTop, QStringLiteral("1.25"));
    A.HTMLProperties()->SetSitePass(QStringLiteral("s3cret"));
    A.ProblemAttach()->Options = {aotInfo};
    A.HTMLProperties()->TIFF()->SetDPI(300);
    RoundTrip(A, B);
    // The filter switch is not saved: a loaded filter is off until switched on.
    auto Saved = [](const TPersistent& O) {
        // Filters out the entries that are not expected to match after a load; everything else in
        // the snapshot must be equal.
        QStringList L;
        for (const QString& S : ValueSnapshot(O))
            if (!S.startsWith(QLatin1String("Filter.Enabled=")) && !S.startsWith(QLatin1String("Filter.Cmd="))
                && !S.contains(QLatin1String(".IsSetup=")))
                L << S;
        return L;
    };
    const QStringList SA = Saved(A), SB = Saved(B);
    // Comparing line by line names the single value that differs. The loop stops at the shorter
    // list, so the size check after it is needed to catch missing or extra lines.
    for (int i = 0; i < SA.size() && i < SB.size(); ++i) EXPECT_EQ(SB[i], SA[i]);
    EXPECT_EQ(SB.size(), SA.size());
    EXPECT_EQ(B.TOC()->Font().Name, QStringLiteral("ContentsFont"));
    EXPECT_EQ(B.HTMLProperties()->TOC()->Font().Name, QStringLiteral("TocLookFont"));
    EXPECT_EQ(B.HTMLProperties()->Watermark()->Font().Name, QStringLiteral("MarkFont"));
    EXPECT_EQ(B.Text()->Font()->Name(), QStringLiteral("TextFont"));
}

// Copies with Assign instead of going through settings. The conversion type is among the values
// checked because it is not saved, so only Assign can carry it over.
TEST(MailOptions, CopyKeepsGroupsApart)
{
    TMailProperties A, B;
    A.TOC()->Font().Name = QStringLiteral("ContentsFont");
    A.HTMLProperties()->Watermark()->Font().Name = QStringLiteral("MarkFont");
    A.Text()->SetCodePage(tcpANSI);
    A.SetConvertType(mctPDF);
    B.Assign(A);
    EXPECT_EQ(B.TOC()->Font().Name, QStringLiteral("ContentsFont"));
    EXPECT_EQ(B.HTMLProperties()->Watermark()->Font().Name, QStringLiteral("MarkFont"));
    EXPECT_EQ(B.Text()->CodePage(), tcpANSI);
    EXPECT_EQ(B.ConvertType(), mctPDF);
}

TEST(MailOptions, InitialValues)
{
    TMailProperties P;
    EXPECT_EQ(P.PropertyOptions(), TPropertyOptions{potFileDestination});
    EXPECT_EQ(P.Title()->Header().Text(), QStringLiteral("Page [page]"));
    EXPECT_EQ(P.Title()->Footer().Text(), QStringLiteral("[date]"));
    EXPECT_DOUBLE_EQ(P.Paper()->GetMarginIdx(pmLeft), 0.3);
    EXPECT_FALSE(P.Filter()->Enabled());
    EXPECT_EQ(TMailProperties::CreatePrint()->Fields(),
              TMailFields({mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody}));
}

// The switch has to stay on by default even when saved settings exist but say nothing about it, so
// an absent value must not be read as false.
TEST(MailOptions, RemotePicturesStayOffUnlessTheUserSavedThemOn)
{
    // Off for new options and for saved settings that do not hold the choice.
    TMailProperties P;
    EXPECT_TRUE(P.HTMLProperties()->DisableINet());
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    // Builds settings that hold a single value of the group, leaving DisableINet out.
    Ini.OpenKey(QStringLiteral("\\properties\\HTMLProperties"), true);
    Ini.WriteString(QStringLiteral("Timeout"), QStringLiteral("5000"));
    // LoadFromIni starts from the open key. Left at HTMLProperties, it would look for the group
    // one level too deep.
    Ini.OpenKey(QStringLiteral("\\properties"), false);
    P.LoadFromIni(Ini);
    // Shows that the load really reached the group. Without this, the next check would also pass
    // if nothing had been read.
    EXPECT_EQ(P.HTMLProperties()->Timeout(), 5000);
    EXPECT_TRUE(P.HTMLProperties()->DisableINet());
    // What the user saved is kept, either way.
    for (const bool Saved : {false, true}) {
        TMailProperties A, B;
        // false is the telling case, as it differs from the value a new object has; true guards
        // against a load that inverts or clears it.
        A.HTMLProperties()->SetDisableINet(Saved);
        RoundTrip(A, B);
        EXPECT_EQ(B.HTMLProperties()->DisableINet(), Saved);
    }
    // Other HTML jobs (web pages) keep their pictures.
    EXPECT_FALSE(THTMLConvertProperties().DisableINet());
}

// Ext is the extension without its dot. Html is the rendering type expected afterwards, where
// htSVG means that it was left alone.
struct ConvertTypeCase {
    TMailConvertType Type;
    const char* Ext;
    THTMLConvertType Html;
};

class MailConvertTypes : public ::testing::TestWithParam<ConvertTypeCase> {};

// Choosing a type also sets the extension and type for attachments. The marker has to be set
// first, since setting it later would hide what SetConvertType did.
TEST_P(MailConvertTypes, SetsExtensionsAndRenderingType)
{
    const ConvertTypeCase& C = GetParam();
    TMailProperties P;
    P.HTMLProperties()->SetConvertType(htSVG); // a marker for "unchanged"
    P.SetConvertType(C.Type);
    EXPECT_EQ(P.DefaultExt, QString::fromLatin1(C.Ext));
    EXPECT_EQ(P.AttachDefaultExt(), QString::fromLatin1(C.Ext));
    EXPECT_EQ(P.AttachConvertType(), C.Type);
    EXPECT_EQ(P.HTMLProperties()->ConvertType(), C.Html);
}

// Extension and rendering type are independent: mctXPS renders as htPDF but keeps "xps", while
// mctHTML and mctXHTML share "html" and leave the rendering type untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, MailConvertTypes,
    ::testing::Values(ConvertTypeCase{mctHTML, "html", htSVG}, ConvertTypeCase{mctPDF, "pdf", htPDF},
                      ConvertTypeCase{mctTXT, "txt", htSVG}, ConvertTypeCase{mctDOC, "docx", htDOC},
                      ConvertTypeCase{mctRTF, "rtf", htRTF}, ConvertTypeCase{mctXLS, "xlsx", htXLS},
                      ConvertTypeCase{mctTIFF, "tiff", htTIFF}, ConvertTypeCase{mctJPEG, "jpg", htJPG},
                      ConvertTypeCase{mctEMF, "emf", htEMF}, ConvertTypeCase{mctEML, "eml", htSVG},
                      ConvertTypeCase{mctMSG, "msg", htSVG}, ConvertTypeCase{mctXHTML, "html", htSVG},
                      ConvertTypeCase{mctPST, "pst", htSVG}, ConvertTypeCase{mctXPS, "xps", htPDF},
                      ConvertTypeCase{mctMBox, "mbox", htSVG}, ConvertTypeCase{mctVCard, "vcf", htSVG}));

// Choosing a type has lasting side effects. Going on from MBox to PDF undoes neither switch, so
// code that then wants one file per message has to set them itself.
TEST(MailOptions, MBoxCombinesAndDropsTemplateAndPdfLeavesThat)
{
    TMailProperties P;
    P.SetConvertType(mctMBox);
    EXPECT_TRUE(P.CombineFiles());
    EXPECT_FALSE(P.UseFileNameTemplate());
    // 0xFF has the lowest eight bits set, so eight fields are selected.
    EXPECT_EQ(P.Fields().Bits(), 0xFFu);
    P.SetConvertType(mctPDF);
    EXPECT_TRUE(P.CombineFiles());
    EXPECT_FALSE(P.UseFileNameTemplate());
}

TEST(MailOptions, TiffBreaksByPages)
{
    TMailProperties P;
    // Turned off beforehand so that the check below proves that choosing TIFF turns it on.
    P.TIFF()->SetMultipage(false);
    P.SetConvertType(mctTIFF);
    EXPECT_TRUE(P.TIFF()->Multipage());
    EXPECT_TRUE(P.TIFF()->ImageOptions().Contains(iffBreakByPages));
}

// Sets values as text by their published names and then reads the ordinary options they act on.
// One command can change several options, and its False need not restore what was there before
// True.
TEST(MailOptions, CommandForms)
{
    TMailProperties P;
    // The result of Find is dereferenced directly, so Name has to be spelled as in the property
    // table.
    auto Set = [&P](const char* Name, const char* Value) {
        SetPropText(P, *P.PropTable().Find(QString::fromLatin1(Name)), QString::fromLatin1(Value));
    };
    Set("cmdAttachSeparateMsg", "True");
    EXPECT_TRUE(P.Attach().Contains(aotConvertMsg));
    // False leaves attached messages being converted and only leaves aotSeparateMsg out, so it is
    // not the exact reverse of True.
    Set("cmdAttachSeparateMsg", "False");
    EXPECT_TRUE(P.Attach().Contains(aotConvertMsg));
    EXPECT_FALSE(P.Attach().Contains(aotSeparateMsg));
    Set("cmdLastCounter", "True");
    EXPECT_EQ(P.Counter(), -1);
    // Switching off gives 1, not the counter value from before the switch.
    Set("cmdLastCounter", "False");
    EXPECT_EQ(P.Counter(), 1);
    // One text fills two options: the path is stored and the use of an external style sheet is
    // turned on.
    Set("cmdExternalCSS", "/a/b.css");
    EXPECT_TRUE(P.UseExternalCSS());
    EXPECT_EQ(P.ExternalCSSFile(), QStringLiteral("/a/b.css"));
    Set("cmdHeaders", "True");
    EXPECT_TRUE(P.Fields().Contains(mitRFCHeaders));
    Set("cmdFileSharepoint", "True");
    EXPECT_TRUE(P.FileNameOptions().Contains(fnoSharepointCompatible));
    Set("cmdTextUseHTMLBody", "True");
    EXPECT_TRUE(P.TextExportOptions().Contains(tetUseHTMLBody));
    Set("cmdHTMLEmbedImages", "True");
    EXPECT_TRUE(P.IsEmbeddImages());
}

// Index is the message number that [n], [nn] and [mail_index] print. An empty Expected means that
// no name results at all, not even an extension.
struct NameCase {
    const char* Template;
    int Index;
    const char* Subject;
    const char* Expected;
};

class FileNameTemplates : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTemplates, GiveNames)
{
    const NameCase& C = GetParam();
    TMailProperties P;
    P.SetConvertType(mctPDF);
    // A plain [date] uses this format. Setting it keeps the expected names independent of the
    // regional settings of the machine.
    P.FormatSettings.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    P.SetFileNameTemplate(QString::fromUtf8(C.Template));
    auto M = std::make_shared<FakeMessage>();
    M->FSubject = QString::fromUtf8(C.Subject);
    M->FTo->Items.push_back(std::make_shared<FakeRecipient>("Bob", "Bob B", "bob@x.org"));
    EXPECT_EQ(P.GetFileNameByTemplate(M, C.Index), QString::fromUtf8(C.Expected));
}

// [nn] pads to two digits but never cuts: 5 gives "05", 123 stays. In [body:pattern/group], group
// 1 of "no\. (\d+)" picks "4711", while group 7, which its pattern lacks, falls back to the whole
// match "no. 4711". An unknown block vanishes, but blocks such as [page] and [attach:5] stay in
// the name, with ":" turned into "=". An empty subject gives an empty name, so a caller must be
// ready for that.
INSTANTIATE_TEST_SUITE_P(
    Table, FileNameTemplates,
    ::testing::Values(
        NameCase{"[nn]. [date] - [subject]", 5, "Re: Fwd: Budget", "05. 2021-03-04 - Budget.pdf"},
        NameCase{"[nn]", 123, "", "123.pdf"},
        NameCase{"[n:3]", 7, "", "007.pdf"},
        NameCase{"[mail_index]", 7, "", "7.pdf"},
        NameCase{"[subject]", 1, "Re:", "Re_.pdf"},
        NameCase{"[subject]", 1, "Announcement: today", "Announcement_ today.pdf"},
        NameCase{"[subject]", 1, "", ""},
        NameCase{"[subject:4]", 1, "Quarterly", "Quar.pdf"},
        NameCase{"[subject:()]", 1, "Ticket (88) done", "88.pdf"},
        NameCase{"[sender]", 1, "", "Ann Lee.pdf"},
        NameCase{"[Sender.Name]", 1, "", "Ann Lee.pdf"},
        NameCase{"[sender.email]", 1, "", "ann@x.org.pdf"},
        NameCase{"[recipient]", 1, "", "Bob.pdf"},
        NameCase{"[date:yyyymmdd hhnn]", 1, "", "20210304 0506.pdf"},
        NameCase{"x[ifattach:-att]", 1, "", "x.pdf"},
        NameCase{"[body:no\\. (\\d+)/1]", 1, "", "4711.pdf"},
        NameCase{"[body:no\\. \\d+/7]", 1, "", "no. 4711.pdf"},
        NameCase{"[body:zzz]x", 1, "", "x.pdf"},
        NameCase{"[page] [attach:5] [dest index] [Attachment]", 1, "", "[page] [attach=5] [dest index] [Attachment].pdf"},
        NameCase{"[last page:3]", 1, "", "[last page=3].pdf"},
        NameCase{"[unknown]x", 1, "", "x.pdf"}));

// No template is set for the first name, so it also shows the default form: number, date, subject.
TEST(MailOptions, AppointmentIsNamedAfterItsStart)
{
    TMailProperties P;
    P.SetConvertType(mctEML);
    P.FormatSettings.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    auto A = std::make_shared<FakeAppointment>();
    // With the message date at zero, 2024-09-12 can only come from the appointment's start.
    A->FDate = 0;
    A->FSubject = QStringLiteral("Harbour committee");
    EXPECT_EQ(P.GetFileNameByTemplate(A, 9), QStringLiteral("09. 2024-09-12 - Harbour committee.eml"));
    P.SetFileNameTemplate(QStringLiteral("[date:yyyymmdd hhnn]"));
    EXPECT_EQ(P.GetFileNameByTemplate(A, 1), QStringLiteral("20240912 1430.eml"));
}

// The 300 letters are cut to 250 and ".html" is added afterwards, 255 characters in all. Cutting
// the finished name instead would lose the extension.
TEST(MailOptions, LongNameIsCutBeforeTheExtension)
{
    TMailProperties P;
    P.SetConvertType(mctHTML);
    P.SetFileNameTemplate(QStringLiteral("[subject]"));
    auto M = std::make_shared<FakeMessage>();
    M->FSubject = QString(300, QLatin1Char('a'));
    EXPECT_EQ(P.GetFileNameByTemplate(M, 1), QString(250, QLatin1Char('a')) + QStringLiteral(".html"));
}

// The template alone would give "01.pdf". For a contact with a file-as value that value is used in
// its place, and only the extension is added.
TEST(MailOptions, ContactNamedAfterFileAs)
{
    TMailProperties P;
    P.SetConvertType(mctPDF);
    P.SetFileNameTemplate(QStringLiteral("[nn]"));
    EXPECT_EQ(P.GetFileNameByTemplate(std::make_shared<FakeContact>(), 1), QStringLiteral("Lee, Ann.pdf"));
}

// Both names come from the same object. If the parsed form of the first template were kept, the
// second call would return "3.html" again.
TEST(MailOptions, NewTemplateIsParsedAgain)
{
    TMailProperties P;
    P.SetConvertType(mctHTML);
    auto M = std::make_shared<FakeMessage>();
    P.SetFileNameTemplate(QStringLiteral("[n]"));
    EXPECT_EQ(P.GetFileNameByTemplate(M, 3), QStringLiteral("3.html"));
    P.SetFileNameTemplate(QStringLiteral("m[n]"));
    EXPECT_EQ(P.GetFileNameByTemplate(M, 3), QStringLiteral("m3.html"));
}

// Counterpart of the table row without attachments, where the same template gives just "x". The
// text after the colon appears only when the message has an attachment.
TEST(MailOptions, IfAttachNeedsAnAttachment)
{
    TMailProperties P;
    P.SetConvertType(mctHTML);
    P.SetFileNameTemplate(QStringLiteral("x[ifattach:-att]"));
    auto M = std::make_shared<FakeMessage>();
    M->FAttaches->Items.push_back(std::make_shared<FakeAttach>("a.txt"));
    EXPECT_EQ(P.GetFileNameByTemplate(M, 1), QStringLiteral("x-att.html"));
}

struct AttachCase {
    const char* Template;
    const char* FileName;
    const char* Expected;
};

class AttachNameTemplates : public ::testing::TestWithParam<AttachCase> {};

// The call stands for attachment 2 of message 4. [mail] takes the message's file name without its
// extension, so "01. Budget.html" becomes "01. Budget".
TEST_P(AttachNameTemplates, GiveNames)
{
    const AttachCase& C = GetParam();
    TMailProperties P;
    P.SetAttachNameTemplate(QString::fromUtf8(C.Template));
    auto A = std::make_shared<FakeAttach>(QString::fromUtf8(C.FileName));
    EXPECT_EQ(P.GetAttachNameByTemplate(QStringLiteral("01. Budget.html"), std::make_shared<FakeMessage>(), 4, A, 2),
              QString::fromUtf8(C.Expected));
}

// The extension comes from the attachment: "4-2-rep" gets ".xlsx". A template that is empty,
// yields nothing or ends in a slash falls back on the attachment's own name. In
// "../../../../x.txt" the leading dot and each slash become "_", giving "_._.._.._.._x.txt", which
// is one name without folders. A ".." folder in the template itself becomes "_", and a leading
// separator is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, AttachNameTemplates,
    ::testing::Values(AttachCase{"[mail]\\[attach]", "report.xlsx", "01. Budget/report.xlsx"},
                      AttachCase{"", "a:b.txt", "a_b.txt"},
                      AttachCase{"[mail_index]-[attach_index]-[attach:3]", "report.xlsx", "4-2-rep.xlsx"},
                      AttachCase{"[mail:3]/", "x.txt", "01./x.txt"},
                      AttachCase{"\\[attach]", "x.txt", "x.txt"},
                      AttachCase{"..\\[attach]", "x.txt", "_/x.txt"},
                      AttachCase{"[nothing]", "x.txt", "x.txt"},
                      // A name from the message is one plain name: only the
                      // template's own "\\" and "/" make folders.
                      AttachCase{"[mail]\\[attach]", "../../../../x.txt", "01. Budget/_._.._.._.._x.txt"},
                      AttachCase{"[mail]\\[attach]", "a/b\\c.jpg", "01. Budget/a_b_c.jpg"},
                      AttachCase{"[mail]\\[attach]", "..", "01. Budget/_."},
                      AttachCase{"[mail]\\[attach]", ".hidden", "01. Budget/_hidden"},
                      AttachCase{"[attach:3]", "/etc/passwd", "_et"},
                      AttachCase{"", "../../x.txt", "_._.._x.txt"},
                      AttachCase{"x/", "a/b\\c.jpg", "x/a_b_c.jpg"}));

TEST(MailOptions, AttachmentsEmbeddedInPdfKeepTheirNames)
{
    TMailProperties P;
    P.SetConvertType(mctPDF);
    // PDF output together with aotAttachPDF selects this naming; the attachment template is not
    // applied.
    P.SetAttach({aotAttachPDF});
    // Their own names, not the template's folders; but never a path.
    const std::pair<const char*, const char*> Cases[] = {
        {"report.xlsx", "report.xlsx"},     {"a:b.txt", "a_b.txt"},       {"../../../../x.txt", "_._.._.._.._x.txt"},
        {"a/b\\c.jpg", "a_b_c.jpg"},         {"..", "_."},                 {".hidden", "_hidden"},
        {"/etc/passwd", "_etc_passwd"},
    };
    // The message is null here, so this kind of naming has to work from the attachment alone.
    for (const auto& [Name, Expected] : Cases)
        EXPECT_EQ(P.GetAttachNameByTemplate(QStringLiteral("m.pdf"), nullptr, 1,
                                            std::make_shared<FakeAttach>(QString::fromUtf8(Name)), 1),
                  QString::fromUtf8(Expected))
            << Name;
}

// Reply and forward prefixes are removed repeatedly, with or without blanks between them. A
// subject made only of a prefix is kept, since nothing would be left, and an ordinary word before
// a colon is not taken for a prefix.
TEST(MailOptions, ClearSubjectRule)
{
    EXPECT_EQ(ClearSubject(QStringLiteral(" Re: Fwd: Budget ")), QStringLiteral("Budget"));
    EXPECT_EQ(ClearSubject(QStringLiteral("Re:")), QStringLiteral("Re:"));
    EXPECT_EQ(ClearSubject(QStringLiteral("Meeting: noon")), QStringLiteral("Meeting: noon"));
    EXPECT_EQ(ClearSubject(QStringLiteral("AW:AW:x")), QStringLiteral("x"));
}

TEST(MailOptions, PstAndMBoxDestinations)
{
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    TMailProperties P;
    P.List().Add(QStringLiteral("/archive.olm"));
    P.List().FindBasePath();
    // A base path of "/" holds no folder name, so the fixed names Outlook.pst and EMails.mbox are
    // used.
    P.List().SetBasePath(QStringLiteral("/"));
    P.SetConvertType(mctPST);
    EXPECT_TRUE(P.InitDestination());
    EXPECT_EQ(P.Destination(), Out.path() + QStringLiteral("/Outlook.pst"));
    P.SetConvertType(mctMBox);
    P.InitDestination();
    EXPECT_EQ(P.Destination(), Out.path() + QStringLiteral("/EMails.mbox"));
    // Named after the entries' last archive folder, one plain name whatever
    // that folder's name holds.
    P.SetConvertType(mctPST);
    // The last folder of the base path becomes the file name. ".." turns into "_." and with ".pst"
    // into "_..pst". A doubled backslash belongs to the folder's name and does not separate
    // folders, so it ends up as a single "_" in "Back_slash".
    const std::pair<const char*, const char*> Cases[] = {{"root\\Inbox\\..\\", "/_..pst"},
                                                         {"root\\Back\\\\slash\\", "/Back_slash.pst"}};
    for (const auto& [Base, Name] : Cases) {
        // The destination is worked out anew on each InitDestination call, although one is already
        // set from the call before.
        P.List().SetBasePath(QString::fromUtf8(Base));
        P.InitDestination();
        EXPECT_EQ(P.Destination(), Out.path() + QString::fromUtf8(Name)) << Base;
    }
    // The temporary folder is deleted when the test ends, so the default must not go on pointing
    // to it.
    DefaultFolder().clear();
}

TEST(MailOptions, SingleItemDestinationFromTemplate)
{
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    TMailProperties P;
    P.SetConvertType(mctPDF);
    P.SetFileNameTemplate(QStringLiteral("[subject]"));
    P.List().Add(QStringLiteral("/src/one.eml"));
    P.List().FindBasePath();
    // The [subject] template needs the message itself. Until the list entry carries it, no
    // destination can be formed and the call reports false.
    EXPECT_FALSE(P.InitDestination()); // no "mail" block
    auto* Info = new TFileListInfo;
    Info->Msg = std::make_shared<FakeMessage>();
    // The list keeps only an untyped pointer, so this callback has to cast back to the real type;
    // only then does deletion also release the message held in Msg. It is registered before the
    // pointer is handed over.
    P.List().SetOnDestroyCustomInfo(QStringLiteral("mail"), [](void* D) { delete static_cast<TFileListInfo*>(D); });
    P.List().SetInfo(0, QStringLiteral("mail"), Info);
    EXPECT_TRUE(P.InitDestination());
    EXPECT_EQ(P.Destination(), Out.path() + QStringLiteral("/Budget.pdf"));
    DefaultFolder().clear();
}

TEST(MailOptions, DestinationFileTurnsTemplateOff)
{
    QTemporaryDir Out;
    TMailProperties P;
    P.List().Add(QStringLiteral("/src/one.eml"));
    // An existing folder leaves the template to name the files. A path that names a file fixes the
    // name, so the template is switched off.
    P.CmdSetDestination(Out.path());
    EXPECT_TRUE(P.UseFileNameTemplate());
    P.CmdSetDestination(Out.path() + QStringLiteral("/named.pdf"));
    EXPECT_FALSE(P.UseFileNameTemplate());
}

TEST(MailOptions, ABareDestinationLiesInTheCurrentFolderNotBelowAnArchiveFolder)
{
    QTemporaryDir Cwd;
    // The current directory belongs to the whole process, so it is remembered here and restored at
    // the end.
    const QString Was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Cwd.path()));
    // Read back instead of using Cwd.path(), because the system may report the same folder under
    // another spelling, for instance with symbolic links resolved.
    const QString Here = QDir::currentPath();
    ASSERT_TRUE(QDir(Here).mkdir(QStringLiteral("made")));
    // Entries are paths inside an archive. Their common folder must not become part of the
    // destination, whether the value is a new name, an existing folder, a file or empty. One entry
    // with no value gives a file named after its last part, "0.eml"; several give the folder.
    struct Case {
        QStringList Entries;
        QString Value;
        QString Expected;
    };
    const Case Cases[] = {
        {{QStringLiteral("root\\Inbox\\0"), QStringLiteral("root\\Sent Items\\0")}, QStringLiteral("out"), Here + QStringLiteral("/out")},
        {{QStringLiteral("root\\Inbox\\0"), QStringLiteral("root\\Sent Items\\0")}, QStringLiteral("made"), Here + QStringLiteral("/made")},
        {{QStringLiteral("root\\Inbox\\0")}, QStringLiteral("out.eml"), Here + QStringLiteral("/out.eml")},
        {{QStringLiteral("root\\Inbox\\0"), QStringLiteral("root\\Sent Items\\0")}, QStringLiteral("sub/out/"), Here + QStringLiteral("/sub/out/")},
        // No destination: the current folder, as for "./".
        {{QStringLiteral("root\\Inbox\\0"), QStringLiteral("root\\Sent Items\\0")}, QString(), Here + QStringLiteral("/")},
        {{QStringLiteral("root\\Inbox\\0")}, QString(), Here + QStringLiteral("/0.eml")},
    };
    for (const Case& C : Cases) {
        TMailProperties P;
        P.SetConvertType(mctEML);
        for (const QString& E : C.Entries) P.List().Add(E);
        // The base path is found before the destination is set, so an archive folder is there to
        // be picked up wrongly.
        P.List().FindBasePath();
        P.CmdSetDestination(C.Value);
        EXPECT_EQ(P.Destination(), C.Expected) << C.Value.toStdString() << " after " << C.Entries.join(QLatin1Char(' ')).toStdString();
    }
    // Leaves the temporary folder before it is deleted; some systems refuse to remove a folder
    // that is still current.
    QDir::setCurrent(Was);
}

// The extension has to fit the initial type without any SetConvertType call, since a run that
// names no type never makes one.
TEST(MailOptions, ARunThatNamesNoTypeHasTheDefaultTypesExtension)
{
    TMailProperties P;
    EXPECT_EQ(P.ConvertType(), mctHTML);
    EXPECT_EQ(P.DefaultExt, QStringLiteral("html"));
}

TEST(MailOptions, AThreadCountBeyondWhatTheComputerCarriesIsLoweredWithAWarning)
{
    // Used is the thread count expected after CommitCmd, and Warnings the number of warnings
    // logged by then.
    struct Case {
        TMailConvertType Type;
        int Threads;
        int Used;
        int Warnings;
    };
    // Both limits are asked from the running machine, so the rows hold on any computer with enough
    // threads. PDF and TIFF are held to the rendering limit, EML to the general one.
    const int Most = MostRunThreads();
    const int Rendered = TMailProperties::MostRenderedAtOnce();
    ASSERT_GE(Most, 4);
    ASSERT_LE(Rendered, Most);
    const Case Cases[] = {
        {mctEML, 0, 0, 0},       {mctEML, 1, 1, 0}, {mctEML, Most, Most, 0}, {mctEML, 100000, Most, 1},
        {mctPDF, Rendered, Rendered, 0}, {mctPDF, 100000, Rendered, 1}, {mctTIFF, Rendered + 1, Rendered, 1},
    };
    for (const Case& C : Cases) {
        TMailProperties P;
        P.SetConvertType(C.Type);
        P.SetThreadCount(C.Threads);
        P.CommitCmd();
        EXPECT_EQ(P.ThreadCount(), C.Used) << C.Type << " " << C.Threads;
        // A lowered count gives one warning. A count at the limit gives none, and neither does 0,
        // which is kept as it is.
        EXPECT_EQ(P.LogInfo[liWarning], C.Warnings) << C.Type << " " << C.Threads;
    }
}

TEST(MailOptions, LastProcessedNumberThroughDesktopSettings)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    // The pointer is static and shared by all option objects, and Ini is local to this test, so it
    // has to be reset before Ini goes out of scope.
    TMailProperties::SetDesktopSettings(&Ini);
    {
        TMailProperties P;
        EXPECT_EQ(P.LastProcessedNumber(), 1);
        P.SetLastProcessedNumber(42);
    }
    // The first object is gone by now, so 42 can only come from the shared settings.
    TMailProperties Q;
    EXPECT_EQ(Q.LastProcessedNumber(), 42);
    TMailProperties::SetDesktopSettings(nullptr);
}

// TrueConditions lists the conditions that hold, without their "wizard" prefix, in the order of
// the property table and separated by blanks.
struct WizardCase {
    TMailConvertType Type;
    int Files;
    bool Combine;
    const char* TrueConditions;
};

class MailWizard : public ::testing::TestWithParam<WizardCase> {};

TEST_P(MailWizard, Conditions)
{
    const WizardCase& C = GetParam();
    TMailProperties P;
    for (int i = 0; i < C.Files; ++i) P.List().Add(QStringLiteral("/m/%1.eml").arg(i));
    P.SetConvertType(C.Type);
    // Set after the type, because choosing a type can itself turn combining on, as MBox does.
    P.SetCombineFiles(C.Combine);
    P.SetAttach({aotSave});
    QStringList True;
    // Reads each condition as text through the property table, so a newly published condition that
    // holds also appears here and has to be added to the rows. mid(6) cuts off the six letters of
    // "wizard".
    for (const TPropInfo* I : P.PropTable().Items())
        if (I->Name.startsWith(QLatin1String("wizard")) && GetPropText(P, *I) == QLatin1String("True"))
            True << I->Name.mid(6);
    EXPECT_EQ(True.join(QLatin1Char(' ')), QString::fromLatin1(C.TrueConditions));
}

// The number of files and combining matter as well as the type. Three PDF files show the folder
// and template steps, one HTML file shows the file step instead, and combined DOC output drops the
// template step and adds its own combine options.
INSTANTIATE_TEST_SUITE_P(
    Table, MailWizard,
    ::testing::Values(
        WizardCase{mctPDF, 3, false, "SelectFolder ShowHeader ShowTemplate ShowCSS ShowComment ShowFields ShowAttachments ShowAttachSave"},
        WizardCase{mctHTML, 1, false, "ShowFile ShowCSS ShowFields ShowAttachments ShowAttachSave"},
        WizardCase{mctEML, 2, false, "SimpleFolder ShowTemplate"},
        WizardCase{mctVCard, 1, false, "SimpleFolder"},
        WizardCase{mctPST, 2, false, "ShowHeader SelectPST"},
        WizardCase{mctDOC, 2, true, "SelectFolder ShowHeader ShowCSS ShowFields ShowAttachments ShowDocCombineOptions ShowAttachSave"}));
