// Report options: formats and their output file, the default layout, the
// saved form, the node form with icon and enumeration options, renames,
// copies, and the registry of report sources.
#include "tests/Report/ReportFixtures.h"

#include "Converter/Core/pmReportProp.h"
#include "Converter/Core/pmReportSource.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Puts Prefix before the names and keeps their order, so "Layout/" with {"Size"} gives
// {"Layout/Size"}. The tests compare whole lists, so order counts as much as content.
QStringList Prefixed(const QString& Prefix, const QStringList& Names)
{
    QStringList L;
    for (const QString& N : Names) L << Prefix + N;
    return L;
}

// What every options object saves before its own values.
QStringList BaseNames()
{
    // Read from a live base object instead of a fixed list, so the expectations follow when the
    // base class saves more or fewer values.
    TCustomProperties Base;
    return SavedNames(Base);
}

QStringList PaperNames()
{
    // Written in saving order: the lists are compared position by position, so a reordering fails
    // just like a missing name.
    return {"Size", "Orientation", "Options", "TopMarginStr", "BottomMarginStr", "LeftMarginStr", "RightMarginStr",
            "CustomPaperSizeStr"};
}

// A store with the options saved at Key.
void Save(TCustomProperties& P, TXMLIni& Ini, const QString& Key)
{
    // A failed ASSERT in a helper returns from the helper, not from the test that called it. Here
    // it keeps SaveToIni from writing at whatever key was open before.
    ASSERT_TRUE(Ini.OpenKey(Key, true));
    P.SaveToIni(Ini);
}

void Load(TCustomProperties& P, TXMLIni& Ini, const QString& Key)
{
    // With false the key has to be there already, so a wrong path fails here instead of loading
    // defaults from a freshly made empty key.
    ASSERT_TRUE(Ini.OpenKey(Key, false));
    P.LoadFromIni(Ini);
}

// A picture whose pixels differ in all four channels, so swapped axes, lost alpha or lossy coding
// show up in a comparison.
QImage TestIcon()
{
    // Alpha runs from 255 down to 166 and does not reach zero, so no pixel loses its colour to
    // full transparency. Pixel (10, 3), for example, is red 20, green 15, blue 30, alpha 245.
    QImage I(90, 40, QImage::Format_ARGB32);
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x) I.setPixel(x, y, qRgba(x * 2, y * 5, (x * y) % 256, 255 - x));
    return I;
}

// A source without data that exposes the stored options, the source name and the progress call.
// The inherited constructors let ReportSourceClassOf create it like a real source.
class TTestSource : public TReportSource {
public:
    using TReportSource::TReportSource;
    TDataSet* Data() override { return nullptr; }
    // Cancel goes through by reference, so what a progress handler decides comes back to the
    // caller of Step.
    void Step(int Percent, bool& Cancel) { DoProgress(Percent, Cancel); }
    const QString& Source() const { return FSource; }
    TPMReportProperties* Properties() const { return FProperties; }
};

// GoogleTest builds a new fixture for each test. Project exists before the test body runs and
// outlives the options objects declared there, which take their folder and columns from it.
class ReportOptionsTest : public ::testing::Test {
protected:
    TReportProject Project;
};

} // namespace

TEST_F(ReportOptionsTest, NewReportJobSavesTheseNames)
{
    TPMReportProperties P;
    QStringList Columns;
    // Only the number of columns matters here: a column adds the same three names whatever it is
    // called, so two columns would add six entries.
    for (qsizetype i = 0; i < MailColumnNames().size(); ++i)
        Columns << QStringLiteral("Layout/layout/column/name") << QStringLiteral("Layout/layout/column/caption")
                << QStringLiteral("Layout/layout/column/width");
    // The job writes no base names at its own level, just ReportType. Layout and paper each bring
    // the base names again under their own prefix, and the column entries come last.
    const QStringList Expected = QStringList{QStringLiteral("ReportType")} + Prefixed(QStringLiteral("Layout/"), BaseNames())
                                 + QStringList{QStringLiteral("Layout/PageColumns"), QStringLiteral("Layout/ViewProperties")}
                                 + Prefixed(QStringLiteral("Layout/Paper/"), BaseNames() + PaperNames())
                                 + QStringList{QStringLiteral("Layout/layout/order_by"), QStringLiteral("Layout/layout/order_direction")}
                                 + Columns;
    EXPECT_EQ(SavedNames(P), Expected);
    const QStringList Values = SavedSettings(P);
    // Later tests also read the format from the first entry, so ReportType has to stay in front.
    EXPECT_EQ(Values.first(), QStringLiteral("ReportType=pdf"));
    EXPECT_TRUE(Values.contains(QStringLiteral("Layout/ViewProperties=rstFullFileName")));
    EXPECT_TRUE(Values.contains(QStringLiteral("Layout/Paper/Options=ppoFitToPage,ppoAutosize")));
}

TEST_F(ReportOptionsTest, NewReportSavesTheseNames)
{
    TReportProperties R;
    // Unlike the job, the plain report saves its base values, name and description. There are no
    // layout/order_by or column entries, matching the layout without columns checked below.
    EXPECT_EQ(SavedNames(R), BaseNames() + QStringList({"ObjectEnumType", "Name", "Description"})
                                 + Prefixed(QStringLiteral("Layout/"), BaseNames())
                                 + QStringList({"Layout/PageColumns", "Layout/ViewProperties"})
                                 + Prefixed(QStringLiteral("Layout/Paper/"), BaseNames() + PaperNames()));
    EXPECT_EQ(R.ObjectEnumType(), QStringLiteral("file"));
    EXPECT_EQ(R.Layout()->Count(), 0);
    EXPECT_EQ(XMLText(GetTXMLNode(R.EnumOptions())), QStringLiteral("<enum/>"));

    // A new report has the enumeration type "file", so finding "mail" in B proves that the value
    // travelled. The é does the same for text outside ASCII.
    TReportProperties A, B;
    A.SetName(QStringLiteral("Monthly"));
    A.SetDescription(QStringLiteral("All mail é"));
    A.SetObjectEnumType(QStringLiteral("mail"));
    A.Layout()->SetPageColumns(2);
    A.Layout()->Paper()->SetOrientation(poLandscape);
    RoundTrip(A, B);
    EXPECT_EQ(ValueSnapshot(B), ValueSnapshot(A));
}

TEST_F(ReportOptionsTest, ANewReportJobIsAPdfNamedReportWithEveryColumn)
{
    // Nothing is set before the checks: format, destination, paper options, view properties and
    // columns all come from the constructor.
    TPMReportProperties P;
    EXPECT_EQ(P.ConvertType(), 103);
    EXPECT_TRUE(P.ShowPaperOptions());
    EXPECT_EQ(P.DefaultExt, QStringLiteral("pdf"));
    EXPECT_EQ(P.Destination(), Project.Folder() + QStringLiteral("Report.pdf"));
    EXPECT_FALSE(P.OpenDestination());
    EXPECT_EQ(P.Layout()->Paper()->Options(), ReportPaper::TPaperOptions({ReportPaper::ppoFitToPage, ReportPaper::ppoAutosize}));
    EXPECT_EQ(P.Layout()->ViewProperties(), TReportViewProperties({rstFullFileName}));
    EXPECT_EQ(ColumnNames(*P.Layout()), MailColumnNames());
    // The columns were read once for every report job.
    TPMReportProperties Q;
    EXPECT_EQ(Project.Calls, 1);
    // The converter finds the report task by the number.
    EXPECT_EQ(GetPropValue(P, *P.PropTable().Find(QStringLiteral("ConvertType"))).toInt(), 103);
}

TEST_F(ReportOptionsTest, TheDefinitionsLayoutWins)
{
    // The definition must be in place before the options object is made, because the constructor
    // takes its layout from there. The parsed tree is a temporary that dies at the end of this
    // statement, so Assign has to copy the nodes.
    Project.Project->SchemeXML()->Add(QStringLiteral("Report"))->Add(QStringLiteral("Layout"))->Assign(
        ParseXML(QStringLiteral("<Layout><layout order_by=\"Subject\" order_direction=\"desc\">"
                                "<column name=\"Subject\" caption=\"Betreff\"/><column name=\"Gone\"/>"
                                "<column name=\"Sender\" width=\"120\"/></layout></Layout>"))
            ->GetNodes(0));
    TPMReportProperties P;
    // "Gone" names no known column and is dropped without leaving a gap, which is why Sender is
    // found at index 1. The other known columns are not added.
    EXPECT_EQ(ColumnNames(*P.Layout()), QStringList({"Subject", "Sender"}));
    EXPECT_EQ(P.Layout()->GetColumn(0)->Caption, QStringLiteral("Betreff"));
    EXPECT_EQ(P.Layout()->GetColumn(1)->Width, 120);
    EXPECT_EQ(P.Layout()->OrderBy.Direction, rsdDesc);
}

TEST_F(ReportOptionsTest, FormatsNameTheirOutput)
{
    // One format: its number, the name it is saved under and the extension of its output file.
    struct TCase {
        int Type;
        const char* Name;
        const char* Ext;
    };
    // Saved name and extension are separate values: 101 is saved as "excel" but writes "xlsx", and
    // 100 is "text" with "txt".
    const TCase Cases[] = {{100, "text", "txt"}, {101, "excel", "xlsx"}, {102, "csv", "csv"}, {103, "pdf", "pdf"},
                           {104, "html", "html"}};
    const QString Folder = Project.Folder() + QStringLiteral("out/");
    for (const TCase& C : Cases) {
        TPMReportProperties P;
        // Set before the format to show what a format change does to it: the folder stays and the
        // file name is replaced, so with 101 "out/mine.dat" becomes "out/Report.xlsx".
        P.SetDestination(Folder + QStringLiteral("mine.dat"));
        P.SetConvertType(C.Type);
        EXPECT_EQ(P.DefaultExt, QString::fromLatin1(C.Ext)) << C.Type;
        EXPECT_EQ(P.Destination(), Folder + QStringLiteral("Report.") + QString::fromLatin1(C.Ext)) << C.Type;
        EXPECT_EQ(P.ShowPaperOptions(), C.Type == 103) << C.Type;
        // Wizard conditions read the flag through the table.
        EXPECT_EQ(GetPropText(P, *P.PropTable().Find(QStringLiteral("ShowPaperOptions"))),
                  C.Type == 103 ? QStringLiteral("True") : QStringLiteral("False"));
        EXPECT_EQ(SavedSettings(P).first(), QStringLiteral("ReportType=") + QString::fromLatin1(C.Name)) << C.Type;

        TxmlNode Tree;
        TXMLIni Ini(&Tree);
        ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Report"), true));
        // Written in capitals to check that reading ignores case: "EXCEL" still gives 101. For 103
        // the result equals a new job's default, so the other four formats carry the proof.
        Ini.WriteString(QStringLiteral("ReportType"), QString::fromLatin1(C.Name).toUpper());
        TPMReportProperties L;
        // Reads from the key opened above. The store holds nothing but ReportType, so the
        // extension checked below must follow from the format.
        L.LoadFromIni(Ini);
        EXPECT_EQ(L.ConvertType(), C.Type) << C.Name;
        EXPECT_EQ(L.DefaultExt, QString::fromLatin1(C.Ext)) << C.Name;
    }
    // Below 100 only the number changes; above 104 nothing does.
    TPMReportProperties P;
    P.SetDestination(Folder + QStringLiteral("mine.dat"));
    // The number is accepted, but extension and destination keep their PDF values, while the paper
    // options go away because the type is no longer 103.
    P.SetConvertType(99);
    EXPECT_EQ(P.ConvertType(), 99);
    EXPECT_EQ(P.DefaultExt, QStringLiteral("pdf"));
    EXPECT_EQ(P.Destination(), Folder + QStringLiteral("mine.dat"));
    EXPECT_FALSE(P.ShowPaperOptions());
    // The refusal has to come before the number is stored: the next line still finds 99.
    EXPECT_THROW(P.SetConvertType(105), EConvertMethod);
    EXPECT_EQ(P.ConvertType(), 99);
    // A destination without folder takes the default one.
    P.SetDestination(QString());
    // The empty destination has no folder to keep, so the report lands in the project's folder.
    P.SetConvertType(102);
    EXPECT_EQ(P.Destination(), Project.Folder() + QStringLiteral("Report.csv"));
    // The command line sets the number through the table.
    SetPropText(P, *P.PropTable().Find(QStringLiteral("ConvertType")), QStringLiteral("100"));
    // Setting the property by text has the same effects as SetConvertType: "100" turns Report.csv
    // into Report.txt in the same folder.
    EXPECT_EQ(P.Destination(), Project.Folder() + QStringLiteral("Report.txt"));
}

// Starting depends on the destination alone: the job may start with no files in its list, but not
// with a destination made of blanks.
TEST_F(ReportOptionsTest, StartsWithANamedDestination)
{
    TPMReportProperties P;
    EXPECT_EQ(P.FileCount(), 0);
    EXPECT_TRUE(P.CanStart());
    P.SetDestination(QStringLiteral(" \t "));
    EXPECT_FALSE(P.CanStart());
}

TEST_F(ReportOptionsTest, RenamesKeepThePreviousName)
{
    // The names are set one after another on the same report; OldName is what must be left at the
    // end.
    struct TCase {
        QStringList Names;
        const char* OldName;
    };
    // The old name changes when a non-empty name is replaced by a different one, compared with
    // case. With A, "", C the empty name saves A as the old one, and C then replaces nothing, so A
    // stays. Repeating B in A, B, B keeps A too.
    const TCase Cases[] = {
        {{"A"}, ""}, {{"A", "B"}, "A"}, {{"A", "A"}, ""}, {{"A", "a"}, "A"}, {{"A", "B", "C"}, "B"},
        {{"A", "", "C"}, "A"}, {{"A", "B", "B"}, "A"},
    };
    for (const TCase& C : Cases) {
        TReportProperties R;
        for (const QString& N : C.Names) R.SetName(N);
        EXPECT_EQ(R.OldName(), QString::fromLatin1(C.OldName)) << C.Names.join(QLatin1Char('>')).toStdString();
        EXPECT_EQ(R.Name(), C.Names.last());
    }
}

TEST_F(ReportOptionsTest, NodeFormWithIconAndEnumerationOptions)
{
    TReportProperties A;
    // Two names are needed to get an old name: the first rename starts from an empty name and
    // leaves OldName empty.
    A.SetName(QStringLiteral("One"));
    A.SetName(QStringLiteral("Two"));
    A.SetIcon(std::make_unique<QImage>(TestIcon()));
    GetTXMLNode(A.EnumOptions())->SetValues(QStringLiteral("mask"), QStringLiteral("*.olm"));
    GetTXMLNode(A.EnumOptions())->Add(QStringLiteral("folder"))->SetValues(QStringLiteral("path"), QStringLiteral("Inbox\\"));

    TxmlNode Doc;
    TxmlNode& Root = *Doc.Add(QStringLiteral("report"));
    // The node form writes the previous name but leaves out the current one, as the two checks
    // below show.
    A.SaveToNode(TXMLNodeWrap::Wrap(&Root));
    EXPECT_EQ(Root.GetValues(QStringLiteral("old_name")), QStringLiteral("One"));
    EXPECT_FALSE(Root.ValueExists(QStringLiteral("name")));
    const TxmlNode* Img = Root.FindNode(QStringLiteral("img"));
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(Img->GetValues(QStringLiteral("type")), QStringLiteral("png"));
    // The picture is base64 text broken by CR LF. Splitting at the pair and then looking for a
    // single line feed catches mixed line ends.
    const QStringList Lines = Img->GetValue().split(QStringLiteral("\r\n"));
    ASSERT_GT(Lines.size(), 1);
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        // Every line before the last is filled to 76 characters; the last one holds the rest and
        // may be shorter.
        if (i + 1 < Lines.size()) EXPECT_EQ(Lines[i].size(), 76) << i;
        EXPECT_FALSE(Lines[i].contains(QLatin1Char('\n'))) << i;
    }
    // Joining without a separator undoes the wrapping. The decoded picture must then match the
    // icon pixel for pixel, alpha included.
    EXPECT_TRUE(QImage::fromData(QByteArray::fromBase64(Lines.join(QString()).toLatin1()), "PNG") == A.Icon()->convertToFormat(QImage::Format_ARGB32));
    // The whole options tree goes under "enum", child nodes too, and the backslash in the path
    // stays as it is.
    EXPECT_EQ(XMLText(Root.FindNode(QStringLiteral("enum"))),
              QStringLiteral("<enum mask=\"*.olm\">\n    <folder path=\"Inbox\\\"/>\n</enum>"));

    // Through a file and back: icon, enumeration options and the system
    // mark come back, the previous name and the name do not.
    const QString File = Project.Folder() + QStringLiteral("report.xml");
    // Set by hand on the node, since nothing done to A marks it as a system report. The capitals
    // check that "TRUE" is read without regard to case.
    Root.SetValues(QStringLiteral("system"), QStringLiteral("TRUE"));
    Doc.SaveToFile(File);
    TxmlNode Read;
    Read.LoadFromFile(File);
    TReportProperties B;
    B.LoadFromNode(TXMLNodeWrap::Wrap(Read.FindNode(QStringLiteral("report"))));
    ASSERT_NE(B.Icon(), nullptr);
    // Two QImage objects are equal only if their formats agree as well, so the loaded icon is
    // brought to the format of TestIcon first.
    EXPECT_EQ(B.Icon()->convertToFormat(QImage::Format_ARGB32), TestIcon());
    EXPECT_TRUE(B.IsSystem());
    EXPECT_EQ(B.OldName(), QString());
    EXPECT_EQ(B.Name(), QString());
    EXPECT_EQ(XMLText(GetTXMLNode(B.EnumOptions())), XMLText(Root.FindNode(QStringLiteral("enum"))));
    // The copy in the node is the node's own.
    GetTXMLNode(B.EnumOptions())->Clear();
    EXPECT_EQ(Root.FindNode(QStringLiteral("enum"))->Count(), 1);
}

TEST_F(ReportOptionsTest, NodeFormReadingEdgeCases)
{
    // Gives the test picture as one unbroken base64 string in the wanted file format. It is
    // converted to RGB32 first because JPEG has no alpha channel.
    auto Encoded = [](const char* Format) {
        QByteArray Data;
        QBuffer Buf(&Data);
        // QImage can write only to a device that is open, and the buffer puts the bytes straight
        // into Data.
        Buf.open(QIODevice::WriteOnly);
        TestIcon().convertToFormat(QImage::Format_RGB32).save(&Buf, Format);
        return QString::fromLatin1(Data.toBase64());
    };
    // Xml is the node to load; Icon, System and Enum say what the report must hold afterwards.
    struct TCase {
        QString Xml;
        bool Icon;
        bool System;
        const char* Enum;
    };
    // "1" and "True" set the system mark, while "yes" or a missing attribute does not. Text that
    // is not a picture gives no icon and raises no error. The line feed put after each "A" in the
    // PNG case breaks the base64 at irregular places.
    const TCase Cases[] = {
        // A node without "img" drops the icon; without "enum" the options empty.
        {QStringLiteral("<r/>"), false, false, "<enum/>"},
        {QStringLiteral("<r system=\"1\"><img>!!! not base64 ~~</img><enum a=\"1\"/></r>"), false, true, "<enum a=\"1\"/>"},
        // Only PNG reads, whatever "type" says; line breaks are skipped.
        {QStringLiteral("<r system=\"yes\"><img type=\"png\">%1</img></r>").arg(Encoded("JPEG")), false, false, "<enum/>"},
        {QStringLiteral("<r system=\"True\"><img type=\"gif\">\n  %1\n</img><enum/></r>")
             .arg(Encoded("PNG").replace(QStringLiteral("A"), QStringLiteral("A\n"))),
         true, true, "<enum/>"},
    };
    for (const TCase& C : Cases) {
        TReportProperties R;
        // The report starts with an icon and with options holding an attribute, a child and text,
        // so anything that survives loading shows up in the checks. Loading has to replace, not
        // merge.
        R.SetIcon(std::make_unique<QImage>(TestIcon()));
        GetTXMLNode(R.EnumOptions())->SetValues(QStringLiteral("old"), QStringLiteral("x"));
        GetTXMLNode(R.EnumOptions())->Add(QStringLiteral("child"));
        GetTXMLNode(R.EnumOptions())->SetValue(QStringLiteral("text"));
        // Tree owns the node handed to LoadFromNode, so it has to stay alive until the load is
        // done.
        auto Tree = ParseXML(C.Xml);
        R.LoadFromNode(TXMLNodeWrap::Wrap(Tree->GetNodes(0)));
        EXPECT_EQ(R.Icon() != nullptr, C.Icon) << C.Xml.left(60).toStdString();
        EXPECT_EQ(R.IsSystem(), C.System) << C.Xml.left(60).toStdString();
        EXPECT_EQ(XMLText(GetTXMLNode(R.EnumOptions())), QString::fromLatin1(C.Enum)) << C.Xml.left(60).toStdString();
    }
    // A PNG broken into lines and indented still reads.
    TReportProperties P;
    P.SetIcon(std::make_unique<QImage>(TestIcon()));
    TxmlNode Root(QStringLiteral("r"));
    P.SaveToNode(TXMLNodeWrap::Wrap(&Root));
    // Changes the wrapping from CR LF to a line feed with six blanks, the shape the text gets when
    // an XML file is indented.
    Root.FindNode(QStringLiteral("img"))->SetValue(Root.FindNode(QStringLiteral("img"))->GetValue().replace(QStringLiteral("\r\n"), QStringLiteral("\n      ")));
    TReportProperties Q;
    Q.LoadFromNode(TXMLNodeWrap::Wrap(&Root));
    ASSERT_NE(Q.Icon(), nullptr);
    EXPECT_EQ(Q.Icon()->convertToFormat(QImage::Format_ARGB32), TestIcon());
    // Setting the icon held keeps it.
    QImage* Held = Q.Icon();
    // Q already owns this picture, so the same pointer arrives a second time. The test relies on
    // SetIcon recognising it; deleting the old icon first would leave Q with a pointer to freed
    // memory.
    Q.SetIcon(std::unique_ptr<QImage>(Held));
    EXPECT_EQ(Q.Icon(), Held);
}

TEST_F(ReportOptionsTest, SavingKeepsTheFormatAndTheLayoutOnly)
{
    // Sets values that are saved together with ones that are not, so that loading into B later
    // tells them apart.
    TPMReportProperties A;
    A.SetName(QStringLiteral("Monthly"));
    A.SetDescription(QStringLiteral("kept nowhere"));
    A.SetConvertType(101);
    // Removes the default columns first, so the saved layout holds just the two added below.
    A.Layout()->Clear();
    A.Layout()->Add(QStringLiteral("Subject"))->Caption = QStringLiteral("Betreff");
    A.Layout()->Add(QStringLiteral("Body"))->Width = 300;
    A.Layout()->OrderBy = {QStringLiteral("Subject"), rsdDesc};
    A.Layout()->SetPageColumns(2);
    A.Layout()->Paper()->SetSize(papLegal);

    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true));
    Ini.WriteString(QStringLiteral("Stale"), QStringLiteral("1"));
    Save(A, Ini, QStringLiteral("\\Desktop\\Properties"));
    // The store is left at the options' key.
    EXPECT_EQ(GetTXMLNode(Ini.GetKeyNode())->Name(), QStringLiteral("Properties"));
    // Opened anew without the right to create, which proves that the key was written under this
    // path.
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), false));
    EXPECT_EQ(Ini.SectionCount(), 1);
    // The format is stored by name, not by number: 101 becomes "excel".
    EXPECT_EQ(Ini.ReadString(QStringLiteral("ReportType"), QString()), QStringLiteral("excel"));
    // The layout belongs under the options' key. At the root of the store, several jobs would
    // share a single one.
    EXPECT_FALSE(Ini.FindKey(QStringLiteral("\\Layout")));

    // A second save replaces the layout instead of adding another.
    A.Layout()->Delete(QStringLiteral("Subject"));
    Save(A, Ini, QStringLiteral("\\Desktop\\Properties"));
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties\\Layout"), false));
    // Counts the child nodes called "layout": two would mean that the second save had appended its
    // columns to those of the first.
    EXPECT_EQ(GetTXMLNode(Ini.GetKeyNode())->List(QStringLiteral("layout"))->Count(), 1);

    // B gets paper options, view properties and an open flag that differ from the defaults, so the
    // checks at the end can tell a reset from an untouched value.
    TPMReportProperties B;
    B.Layout()->Paper()->SetOptions({});
    B.Layout()->SetViewProperties({rstSummary});
    B.SetOpenDestination(true);
    Load(B, Ini, QStringLiteral("\\Desktop\\Properties"));
    EXPECT_EQ(B.ConvertType(), 101);
    // The destination is not read from the store. It follows from the loaded format, 101, and the
    // default folder.
    EXPECT_EQ(B.Destination(), Project.Folder() + QStringLiteral("Report.xlsx"));
    EXPECT_EQ(B.Name(), QString());
    EXPECT_EQ(ColumnNames(*B.Layout()), QStringList({"Body"}));
    EXPECT_EQ(B.Layout()->GetColumn(0)->Width, 300);
    // The sort field is still there although its column was deleted before the second save:
    // OrderBy is kept apart from the columns.
    EXPECT_EQ(B.Layout()->OrderBy.FieldName, QStringLiteral("Subject"));
    EXPECT_EQ(B.Layout()->PageColumns(), 2);
    EXPECT_EQ(B.Layout()->Paper()->Size(), papLegal);
    // Whatever was saved, these are set on loading.
    EXPECT_EQ(B.Layout()->Paper()->Options(), ReportPaper::TPaperOptions({ReportPaper::ppoFitToPage, ReportPaper::ppoAutosize}));
    EXPECT_EQ(B.Layout()->ViewProperties(), TReportViewProperties({rstFullFileName}));
    EXPECT_FALSE(B.OpenDestination());
}

TEST_F(ReportOptionsTest, TwoReportJobsInOneStoreKeepTheirLayouts)
{
    // The two jobs differ in column, orientation and format, so a value that ended up in the other
    // job's key would be noticed.
    TPMReportProperties A, B;
    A.Layout()->Clear();
    A.Layout()->Add(QStringLiteral("Sender"));
    A.Layout()->Paper()->SetOrientation(poLandscape);
    B.Layout()->Clear();
    B.Layout()->Add(QStringLiteral("Body"));
    B.SetConvertType(100);

    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Save(A, Ini, QStringLiteral("\\Reports\\First"));
    Save(B, Ini, QStringLiteral("\\Reports\\Second"));
    TPMReportProperties A2, B2;
    Load(A2, Ini, QStringLiteral("\\Reports\\First"));
    Load(B2, Ini, QStringLiteral("\\Reports\\Second"));
    EXPECT_EQ(ColumnNames(*A2.Layout()), QStringList({"Sender"}));
    EXPECT_EQ(A2.Layout()->Paper()->Orientation(), poLandscape);
    EXPECT_EQ(ColumnNames(*B2.Layout()), QStringList({"Body"}));
    // Portrait is what B had without being set; landscape here would mean that A's paper settings
    // had leaked over.
    EXPECT_EQ(B2.Layout()->Paper()->Orientation(), poPortrait);
    EXPECT_EQ(B2.ConvertType(), 100);
}

TEST_F(ReportOptionsTest, LoadingWhatTheStoreLacks)
{
    // Columns is the layout expected after loading from Xml, starting from a job that has the
    // single column Body.
    struct TCase {
        const char* Name;
        QString Xml;  // the options' key
        QStringList Columns;
    };
    const TCase Cases[] = {
        // No "ReportType": PDF; no "Layout": the columns stay.
        {"empty key", QStringLiteral("<Report/>"), {"Body"}},
        {"unknown type", QStringLiteral("<Report ReportType=\"word\"/>"), {"Body"}},
        // A layout of unknown columns only: the default layout.
        {"unknown columns", QStringLiteral("<Report><Layout><layout><column name=\"Gone\"/></layout></Layout></Report>"),
         MailColumnNames()},
        {"no layout element", QStringLiteral("<Report><Layout PageColumns=\"4\"/></Report>"), MailColumnNames()},
    };
    for (const TCase& C : Cases) {
        TPMReportProperties P;
        // Starts away from PDF, so that 103 after loading is a real fallback and not a value left
        // alone. The lone Body column does the same for the layout.
        P.SetConvertType(100);
        P.Layout()->Clear();
        P.Layout()->Add(QStringLiteral("Body"));
        auto Tree = ParseXML(C.Xml);
        // The store works on Tree without owning it. Tree is declared first and so is destroyed
        // after the store.
        TXMLIni Ini(Tree.get());
        Load(P, Ini, QStringLiteral("\\Report"));
        EXPECT_EQ(P.ConvertType(), 103) << C.Name;
        EXPECT_EQ(ColumnNames(*P.Layout()), C.Columns) << C.Name;
        // Loading must leave the store at the options' key, also when it went down into Layout on
        // the way.
        EXPECT_EQ(GetTXMLNode(Ini.GetKeyNode())->Name(), QStringLiteral("Report")) << C.Name;
    }
}

TEST_F(ReportOptionsTest, ACopyKeepsEverySetting)
{
    TPMReportProperties A;
    A.SetName(QStringLiteral("Old"));
    A.SetName(QStringLiteral("New"));
    A.SetDescription(QStringLiteral("Desc"));
    // The format has to come before the destination: changing it replaces the file name with
    // Report.html, which would wipe out mine.html.
    A.SetConvertType(104);
    A.SetDestination(Project.Folder() + QStringLiteral("mine.html"));
    A.Layout()->Clear();
    TReportColumn* Col = A.Layout()->Add(QStringLiteral("Subject"));
    // An extra setting kept with the column. It shows up in RecordsPerPage, which makes it easy to
    // see whether the copy took it along.
    TReportLayout::Settings(*Col).SetValue(QStringLiteral("height"), 30);
    A.Layout()->OrderBy.FieldName = QStringLiteral("Subject");
    A.Layout()->Paper()->SetSize(papA5);
    A.SetIcon(std::make_unique<QImage>(TestIcon()));
    GetTXMLNode(A.EnumOptions())->SetValues(QStringLiteral("mask"), QStringLiteral("*"));
    A.Vars()->SetRootFolder(QStringLiteral("Inbox"));
    A.List().Add(QStringLiteral("a.eml"));

    TPMReportProperties B;
    B.Assign(A);
    EXPECT_EQ(B.Name(), QStringLiteral("New"));
    EXPECT_EQ(B.OldName(), QStringLiteral("Old"));
    EXPECT_EQ(B.Description(), QStringLiteral("Desc"));
    EXPECT_EQ(B.ConvertType(), 104);
    EXPECT_EQ(B.DefaultExt, QStringLiteral("html"));
    EXPECT_EQ(B.Destination(), A.Destination());
    EXPECT_EQ(ColumnNames(*B.Layout()), QStringList({"Subject"}));
    // Integer division, so 28 records. The same number as for A shows that the column's height of
    // 30 was copied.
    EXPECT_EQ(B.Layout()->RecordsPerPage(), 1080 / 38);
    EXPECT_EQ(B.Layout()->OrderBy.FieldName, QStringLiteral("Subject"));
    EXPECT_EQ(B.Layout()->Paper()->Size(), papA5);
    ASSERT_NE(B.Icon(), nullptr);
    // Different pointers but equal pixels: the copy holds a picture of its own, so either report
    // can drop its icon without touching the other.
    EXPECT_NE(B.Icon(), A.Icon());
    EXPECT_EQ(*B.Icon(), *A.Icon());
    EXPECT_EQ(GetTXMLNode(B.EnumOptions())->GetValues(QStringLiteral("mask")), QStringLiteral("*"));
    EXPECT_EQ(B.Vars()->RootFolder(), QStringLiteral("Inbox"));
    EXPECT_EQ(B.FileCount(), 1);
    // The copy's columns are its own; a copy onto itself keeps everything.
    TReportLayout::Settings(*B.Layout()->GetColumn(0)).SetValue(QStringLiteral("height"), 100);
    // B's height is now 100. With shared column settings, A's count would have changed too.
    EXPECT_EQ(A.Layout()->RecordsPerPage(), 1080 / 38);
    // A copy that emptied its target before reading the source would lose everything here, as both
    // are the same object.
    A.Assign(A);
    EXPECT_EQ(ColumnNames(*A.Layout()), QStringList({"Subject"}));
    EXPECT_EQ(A.Name(), QStringLiteral("New"));
}

TEST_F(ReportOptionsTest, ColumnsArePreparedOncePerMode)
{
    // The columns are not read along with the project; the first PrepareReport fetches them, and
    // the second finds them there and does not ask the provider again.
    EXPECT_EQ(Project.Project->ReportColumns(), nullptr);
    Project.Project->PrepareReport();
    Project.Project->PrepareReport();
    EXPECT_EQ(Project.Calls, 1);
    ASSERT_NE(Project.Project->ReportColumns(), nullptr);
    EXPECT_EQ(Project.Project->ReportColumns()->Count(), 13);
}

TEST(ReportOptionsAlone, WithoutProviderNoColumnsAndAnEmptyLayout)
{
    TReportProject Project;
    // The provider is a shared slot reached by reference. It is emptied after Project is built, so
    // the steps below run without one.
    ReportDefinitionProvider() = nullptr;
    Project.Project->PrepareReport();
    EXPECT_EQ(Project.Project->ReportColumns(), nullptr);
    TPMReportProperties P;
    // A missing provider is no error: the job is still built, with no columns but with its usual
    // destination.
    EXPECT_EQ(P.Layout()->Count(), 0);
    EXPECT_EQ(P.Destination(), Project.Folder() + QStringLiteral("Report.pdf"));

    // A provider that refuses the mode: the error reaches the caller.
    ReportDefinitionProvider() = [](int) -> std::unique_ptr<TxmlNode> {
        throw Exception(QStringLiteral("Mail report unsupported mode"));
    };
    // The constructor asks for the columns itself, so the exception leaves the constructor. The
    // earlier attempts without a provider did not count as prepared, otherwise the new one would
    // not be called.
    EXPECT_THROW(TPMReportProperties(), Exception);
    // A failed read leaves no half-filled column list behind.
    EXPECT_EQ(Project.Project->ReportColumns(), nullptr);
}

TEST(ReportSources, TheRegistryGrowsToTheModeSet)
{
    TReportSourceManager M;
    // An empty registry answers with an empty class, which tests as false, instead of raising an
    // error.
    EXPECT_FALSE(M.GetSource(0));
    // Setting mode 2 in an empty registry makes three slots, 0 to 2; the two lower ones stay empty
    // until they are set.
    M.SetSource(2, ReportSourceClassOf<TTestSource>(QStringLiteral("TTestSource")));
    EXPECT_EQ(M.Count(), 3);
    EXPECT_FALSE(M.GetSource(0));
    EXPECT_FALSE(M.GetSource(1));
    EXPECT_EQ(M.GetSource(2).ClassName, QStringLiteral("TTestSource"));
    // Reading outside the slots, above or below, gives an empty class. Writing to a negative mode
    // raises EListError instead.
    EXPECT_FALSE(M.GetSource(3));
    EXPECT_FALSE(M.GetSource(-1));
    EXPECT_THROW(M.SetSource(-1, M.GetSource(2)), EListError);
    // Filling a slot that exists changes neither the count nor the other slots.
    M.SetSource(0, M.GetSource(2));
    EXPECT_EQ(M.Count(), 3);
    EXPECT_TRUE(M.GetSource(0));
}

TEST(ReportSources, ASourceKeepsItsOptionsAndReportsProgress)
{
    TReportProject Project;
    TPMReportProperties P;
    std::unique_ptr<TReportSource> S =
        ReportSourceClassOf<TTestSource>(QStringLiteral("TTestSource")).Create(&P, QStringLiteral("archive.olm"));
    // The cast is valid because the class reference above creates a TTestSource; Create itself
    // returns the base type.
    auto* T = static_cast<TTestSource*>(S.get());
    EXPECT_EQ(T->Properties(), &P);
    EXPECT_EQ(T->Source(), QStringLiteral("archive.olm"));
    EXPECT_EQ(S->Data(), nullptr);
    bool Cancel = false;
    T->Step(10, Cancel);  // without a handler nothing happens
    EXPECT_FALSE(Cancel);
    QList<int> Seen;
    // The handler refers to S and Seen by reference, so both must live as long as steps are
    // reported. It asks to stop from 50 percent on: step 0 leaves Cancel false, step 50 sets it.
    S->SetOnProgress([&](TObject* Sender, int Percent, bool& bCancel) {
        EXPECT_EQ(Sender, S.get());
        Seen << Percent;
        bCancel = Percent >= 50;
    });
    T->Step(0, Cancel);
    EXPECT_FALSE(Cancel);
    T->Step(50, Cancel);
    EXPECT_TRUE(Cancel);
    EXPECT_EQ(Seen, QList<int>({0, 50}));
}

TEST(ReportSources, ReportIsCorrectWithASourceForModeZeroAndAProvider)
{
    // The source registry is shared by the tests of this program, so the entry for mode 0 is kept
    // here and put back at the end.
    const TReportSourceClass Saved = ReportSourceManager().GetSource(0);
    const TReportSourceClass Source = ReportSourceClassOf<TTestSource>(QStringLiteral("TTestSource"));
    // An empty tree is enough: the check needs a provider to be there, not columns in what it
    // returns.
    const TReportDefinitionProvider Provider = [](int) { return std::make_unique<TxmlNode>(); };
    struct TCase {
        bool HasSource, HasProvider, Correct;
    };
    // The four combinations of source and provider; one without the other is not enough.
    for (const TCase& C : {TCase{false, false, false}, TCase{true, false, false}, TCase{false, true, false},
                           TCase{true, true, true}}) {
        // Both slots are written in every round, also with empty values, so nothing from the round
        // before carries over.
        ReportSourceManager().SetSource(0, C.HasSource ? Source : TReportSourceClass());
        ReportDefinitionProvider() = C.HasProvider ? Provider : TReportDefinitionProvider();
        EXPECT_EQ(TPMReportProperties::CheckReportCorrect(), C.Correct) << C.HasSource << C.HasProvider;
    }
    ReportSourceManager().SetSource(0, Saved);
    ReportDefinitionProvider() = nullptr;
}
