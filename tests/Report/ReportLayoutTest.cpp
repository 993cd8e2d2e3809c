// Column definitions, the layout's columns and their node form, column
// settings, and the layout's settings.
#include "ReportFixtures.h"

#include <gtest/gtest.h>

namespace {

// Feeds XML trees built in memory to the report's column definitions, column settings and layout,
// and checks what comes back out. TReportColumns reads definitions straight from a tree. A
// TReportLayout has no such argument: it finds them through the current project, so the layout
// tests that need columns first create a TReportProject and call PrepareReport. Settings hang on a
// single column and travel with it as "options" children when the layout is saved to a node. The
// kColumns text mixes a repeated name, a foreign parent element and a zero width to reach the edge
// cases.
const QString kColumns = QStringLiteral(
    "<columns>"
    "<column name=\"Subject\" caption=\"Betreff\" width=\"200\" type=\"uvarchar\" format=\"text\" summary=\"1\"/>"
    "<column name=\"Size\" format=\"filesize\"/>"
    "<column name=\"subject\" caption=\"again\"/>"
    "</columns>"
    "<other><column name=\"Hidden\"/></other>"
    "<columns><column name=\"Date\" width=\"0\"/></columns>");

// Appends to whatever L already holds and returns the same L, which stays the caller's. The result
// of Add is ignored, so a name without a definition is left out silently.
TReportLayout& LayoutOf(const QStringList& Names, TReportLayout& L)
{
    for (const QString& N : Names) L.Add(N);
    return L;
}

// The tree stays owned by the unique_ptr, so the caller must keep it alive while the wrapper is in
// use.
std::shared_ptr<IXMLNode> Wrap(const std::unique_ptr<TxmlNode>& Tree)
{
    return TXMLNodeWrap::Wrap(Tree.get());
}

} // namespace

TEST(ReportColumns, ReadFromEveryColumnsNode)
{
    auto Tree = ParseXML(kColumns);
    TReportColumns C(Wrap(Tree));
    QStringList Names;
    for (const auto& D : C) Names << D->Column.Name;
    // Both "columns" elements are read, in document order. "subject" differs from "Subject" only
    // in letter case and adds no entry, and the column under "other" does not count.
    EXPECT_EQ(Names, QStringList({"Subject", "Size", "Date"}));

    const TReportColumnDefinition* S = C.Find(QStringLiteral("SUBJECT"));
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Column.Caption, QStringLiteral("Betreff"));
    EXPECT_EQ(S->Column.Width, 200);
    EXPECT_EQ(S->FieldType, QStringLiteral("uvarchar"));
    EXPECT_EQ(S->Format, QStringLiteral("text"));
    EXPECT_TRUE(S->CanSummary);
    ASSERT_EQ(S->Nodes.size(), 2);  // defined twice: the first definition stays, both nodes are kept
    EXPECT_EQ(S->Nodes[1]->GetValues(QStringLiteral("caption")), QStringLiteral("again"));

    // Without caption and width: the name and 64.
    for (const char* N : {"Size", "Date"}) {
        const TReportColumnDefinition* D = C.Find(QString::fromLatin1(N));
        ASSERT_NE(D, nullptr) << N;
        EXPECT_EQ(D->Column.Caption, QString::fromLatin1(N));
        // Size has no width attribute and Date has width 0, so a zero width in a definition counts
        // the same as none.
        EXPECT_EQ(D->Column.Width, 64);
        EXPECT_FALSE(D->CanSummary);
        EXPECT_EQ(D->Column.FSettings, nullptr);
    }
    EXPECT_EQ(C.Find(QStringLiteral("Hidden")), nullptr);
}

TEST(ReportLayout, ColumnsComeFromTheCurrentReportMode)
{
    // This layout must be tried before the TReportProject below exists, because that object makes
    // a project current until the end of the test.
    TReportLayout Free;
    EXPECT_EQ(Free.Add(QStringLiteral("Subject")), nullptr);  // no project, no definitions

    TReportProject Project(kColumns);
    Project.Project->PrepareReport();
    TReportLayout L;
    TReportColumn* S = L.Add(QStringLiteral("subject"));
    ASSERT_NE(S, nullptr);
    // The lookup ignores letter case, but the column takes the name as the definition spells it,
    // along with its caption and width.
    EXPECT_EQ(S->Name, QStringLiteral("Subject"));
    EXPECT_EQ(S->Caption, QStringLiteral("Betreff"));
    EXPECT_EQ(S->Width, 200);
    EXPECT_EQ(L.Add(QStringLiteral("Hidden")), nullptr);
    EXPECT_EQ(L.Count(), 1);
    ASSERT_NE(TReportLayout::Definition(*S), nullptr);
    EXPECT_EQ(TReportLayout::Definition(*S)->Format, QStringLiteral("text"));

    // The two names go behind the Subject column added above, which gives the order that the moves
    // below start from.
    LayoutOf({"Size", "Date"}, L);
    EXPECT_EQ(ColumnNames(L), QStringList({"Subject", "Size", "Date"}));
    EXPECT_EQ(L.Find(QStringLiteral("DATE")), L.GetColumn(2));
    // True moves a column one place to the front, false one place to the back: Subject, Size, Date
    // becomes Subject, Date, Size and then Date, Subject, Size.
    L.Move(QStringLiteral("Date"), true);
    L.Move(QStringLiteral("Subject"), false);
    EXPECT_EQ(ColumnNames(L), QStringList({"Date", "Subject", "Size"}));
    // Moves off either end, or of a column not in the layout, are refused.
    EXPECT_THROW(L.Move(QStringLiteral("Date"), true), EListError);
    EXPECT_THROW(L.Move(QStringLiteral("Size"), false), EListError);
    EXPECT_THROW(L.Move(QStringLiteral("Nothing"), true), EListError);
    EXPECT_THROW(L.GetColumn(3), EListError);

    // A width of 0 in the layout is measured as 64. The sum is therefore 64 for Date, 200 for
    // Subject and 64 for Size, 328 in all.
    L.GetColumn(0)->Width = 0;
    EXPECT_EQ(TReportLayout::ColWidth(*L.GetColumn(0)), 64);
    EXPECT_EQ(L.SummaryWidth(), 64 + 200 + 64);
    L.Delete(QStringLiteral("subject"));
    // Unlike Move, Delete accepts a name that is not in the layout and changes nothing.
    L.Delete(QStringLiteral("Nothing"));
    EXPECT_EQ(ColumnNames(L), QStringList({"Date", "Size"}));
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

TEST(ReportLayout, RecordsPerPageFollowTheTallestRow)
{
    TReportProject Project(kColumns);
    Project.Project->PrepareReport();
    struct TCase {
        QVariant Height;
        int Records;
    };
    // The counts fit a page of 1080 and a row of height plus 8, but at least 24, rounded down: 40
    // gives 1080 / 48 = 22, 100 gives 1080 / 108 = 10, and 10 or no height gives 1080 / 24 = 45. A
    // height held as text is not counted as a number, so "40" also gives 45.
    const TCase Cases[] = {{QVariant(), 45}, {40, 22}, {10, 45}, {qlonglong(100), 10}, {QStringLiteral("40"), 45}};
    for (const TCase& C : Cases) {
        TReportLayout L;
        LayoutOf({"Subject", "Size"}, L);
        // The height goes on the second column, so a layout that looked at its first column alone
        // would fail. Without a height Settings is not called, which covers columns that have no
        // settings.
        if (C.Height.isValid()) TReportLayout::Settings(*L.GetColumn(1)).SetValue(QStringLiteral("Height"), C.Height);
        EXPECT_EQ(L.RecordsPerPage(), C.Records) << C.Height.toString().toStdString();
    }
}

TEST(ReportLayout, NodeFormRoundTrip)
{
    TReportProject Project(kColumns);
    Project.Project->PrepareReport();
    TReportLayout A;
    LayoutOf({"Date", "Subject", "Size"}, A);
    A.OrderBy = {QStringLiteral("Date"), rsdDesc};
    A.GetColumn(0)->Caption = QStringLiteral("Datum é 日本");
    // A zero width is saved as it stands, not as the 64 it is measured with, so the text below has
    // width 0 for Subject.
    A.GetColumn(1)->Width = 0;
    // S refers to the settings of the Size column itself, so the values set through it are saved
    // with that column.
    TReportColumnSettings& S = TReportLayout::Settings(*A.GetColumn(2));
    S.SetValue(QStringLiteral("height"), 30);
    S.SetValue(QStringLiteral("ratio"), 0.5);
    S.SetValue(QStringLiteral("sum"), true);
    S.SetValue(QStringLiteral("dateformat"), QStringLiteral("dd.mm.yyyy"));
    // Five thousand million does not fit into 32 bits, so this value shows that the 64-bit type
    // survives both saving and loading.
    S.SetValue(QStringLiteral("big"), qlonglong(5000000000LL));

    TxmlNode Root(QStringLiteral("Layout"));
    A.SaveToNode(TXMLNodeWrap::Wrap(&Root));
    // The type attribute follows the type of the stored value: int 3, double 5, bool 11, text 258,
    // qlonglong 20. Loading needs it to turn the text back into the same type. SaveToNode adds a
    // "layout" child to the node it gets, so LoadFromNode below is given the same parent.
    EXPECT_EQ(XMLText(&Root),
              QStringLiteral(
                  "<Layout>\n"
                  "    <layout order_by=\"Date\" order_direction=\"desc\">\n"
                  "        <column name=\"Date\" caption=\"Datum é 日本\" width=\"64\"/>\n"
                  "        <column name=\"Subject\" caption=\"Betreff\" width=\"0\"/>\n"
                  "        <column name=\"Size\" caption=\"Size\" width=\"64\">\n"
                  "            <options name=\"height\" type=\"3\" value=\"30\"/>\n"
                  "            <options name=\"ratio\" type=\"5\" value=\"0.5\"/>\n"
                  "            <options name=\"sum\" type=\"11\" value=\"True\"/>\n"
                  "            <options name=\"dateformat\" type=\"258\" value=\"dd.mm.yyyy\"/>\n"
                  "            <options name=\"big\" type=\"20\" value=\"5000000000\"/>\n"
                  "        </column>\n"
                  "    </layout>\n"
                  "</Layout>"));

    TReportLayout B;
    // B starts with a column of its own to show that loading replaces the columns: appending would
    // give four or leave Size in front.
    LayoutOf({"Size"}, B);
    B.LoadFromNode(TXMLNodeWrap::Wrap(&Root));
    EXPECT_EQ(ColumnNames(B), QStringList({"Date", "Subject", "Size"}));
    EXPECT_EQ(B.OrderBy.FieldName, QStringLiteral("Date"));
    EXPECT_EQ(B.OrderBy.Direction, rsdDesc);
    EXPECT_EQ(B.GetColumn(0)->Caption, QStringLiteral("Datum é 日本"));
    EXPECT_EQ(B.GetColumn(1)->Width, 96);  // a saved 0 loads as 96
    EXPECT_EQ(B.GetColumn(0)->FSettings, nullptr);
    ASSERT_NE(B.GetColumn(2)->FSettings, nullptr);
    const TReportColumnSettings& T = *B.GetColumn(2)->FSettings;
    EXPECT_EQ(T.GetValue(QStringLiteral("HEIGHT")), QVariant(30));
    EXPECT_EQ(T.GetValue(QStringLiteral("ratio")), QVariant(0.5));
    EXPECT_EQ(T.GetValue(QStringLiteral("sum")), QVariant(true));
    EXPECT_EQ(T.GetValue(QStringLiteral("big")), QVariant(qlonglong(5000000000LL)));
    EXPECT_EQ(T.GetStr(QStringLiteral("dateformat")), QStringLiteral("dd.mm.yyyy"));
    // The saved height of 30 counts again after loading: 30 + 8 = 38, and 1080 / 38 gives 28
    // records. The key is "height" here and "Height" in the test above, as names of settings
    // ignore letter case.
    EXPECT_EQ(B.RecordsPerPage(), 1080 / 38);
}

TEST(ReportLayout, LoadingKeepsOnlyKnownColumns)
{
    TReportProject Project(kColumns);
    Project.Project->PrepareReport();
    struct TCase {
        const char* Xml;
        QStringList Names;
    };
    const TCase Cases[] = {
        {"<x/>", {}},
        {"<x><layout><column name=\"Gone\"/><column name=\"size\" width=\"5\"/></layout></x>", {"Size"}},
        {"<x><layout><column name=\"Gone\"/></layout></x>", {}},
        // Only the first layout element counts.
        {"<x><layout><column name=\"Date\"/></layout><layout><column name=\"Size\"/></layout></x>", {"Date"}},
    };
    for (const TCase& C : Cases) {
        TReportLayout L;
        // The layout is filled first, so the empty results show that loading clears it even when
        // the node has no layout element or names only unknown columns.
        LayoutOf({"Subject"}, L);
        L.OrderBy.FieldName = QStringLiteral("Subject");
        auto Tree = ParseXML(QString::fromUtf8(C.Xml));
        // ParseXML puts the text under a nameless root, so node 0 is the "x" element, the parent
        // in which the layout is looked for.
        L.LoadFromNode(TXMLNodeWrap::Wrap(Tree->GetNodes(0)));
        EXPECT_EQ(ColumnNames(L), C.Names) << C.Xml;
        for (const auto& Col : L) EXPECT_EQ(Col->Caption, QString()) << C.Xml;  // no caption saved: none
    }
}

TEST(ReportLayout, FileNameColumnsLead)
{
    TReportProject Project(ColumnsXML({"Subject", "LineNo", "FileIcon", "FileName", "Size"}));
    Project.Project->PrepareReport();
    struct TCase {
        QStringList Saved;
        QStringList Loaded;
    };
    // When FileName is defined, loading adds it even if it was not saved. LineNo and FileIcon are
    // not added, but when saved they move to the front, giving the fixed order LineNo, FileIcon,
    // FileName. The other columns follow in their saved order.
    const TCase Cases[] = {
        {{"Subject", "Size"}, {"FileName", "Subject", "Size"}},
        {{"Subject", "FileIcon", "LineNo"}, {"LineNo", "FileIcon", "FileName", "Subject"}},
        {{"Size", "filename", "LineNo"}, {"LineNo", "FileName", "Size"}},
        {{"FileName", "Subject"}, {"FileName", "Subject"}},
    };
    for (const TCase& C : Cases) {
        TxmlNode Root(QStringLiteral("Layout"));
        TxmlNode* L = Root.Add(QStringLiteral("layout"));
        // The nodes are written by hand because the cases need orders and spellings, such as
        // "filename", that a loaded layout would already have put right.
        for (const QString& N : C.Saved) L->Add(QStringLiteral("column"))->SetValues(QStringLiteral("name"), N);
        TReportLayout Layout;
        Layout.LoadFromNode(TXMLNodeWrap::Wrap(&Root));
        EXPECT_EQ(ColumnNames(Layout), C.Loaded) << C.Saved.join(QLatin1Char(',')).toStdString();
    }
}

TEST(ReportColumnSettings, SavedTextsOfEachType)
{
    auto Tree = ParseXML(QStringLiteral(
        "<column><options name=\"a\" type=\"2\" value=\"-7\"/><options name=\"b\" type=\"7\" value=\"1,5\"/>"
        "<options name=\"c\" type=\"11\" value=\"-1\"/><options name=\"d\" type=\"3\" value=\"wide\"/>"
        "<options name=\"e\" type=\"1\" value=\"\"/><options name=\"f\" type=\"256\" value=\"text\"/>"
        "<options name=\"a\" type=\"3\" value=\"8\"/><other name=\"g\"/></column>"));
    TReportColumnSettings S;
    S.SetValue(QStringLiteral("old"), 1);
    S.LoadFromNode(Tree->GetNodes(0));
    // The names a to f make six: the second "a" replaces the first, "old" is dropped by loading,
    // and the "other" element is not an option. The empty value "e" does count, although GetValue
    // returns an invalid variant for it.
    EXPECT_EQ(S.Count(), 6);
    EXPECT_EQ(S.GetValue(QStringLiteral("a")), QVariant(8));  // a later value of a name replaces it
    // A decimal comma is read like a point, so "1,5" gives 1.5.
    EXPECT_EQ(S.GetValue(QStringLiteral("b")), QVariant(1.5));
    EXPECT_EQ(S.GetValue(QStringLiteral("c")), QVariant(true));
    EXPECT_EQ(S.GetValue(QStringLiteral("d")), QVariant(QStringLiteral("wide")));  // not a number: kept as text
    EXPECT_FALSE(S.GetValue(QStringLiteral("e")).isValid());
    EXPECT_FALSE(S.GetValue(QStringLiteral("old")).isValid());
    EXPECT_EQ(S.GetStr(QStringLiteral("f")), QStringLiteral("text"));
    EXPECT_EQ(S.GetStr(QStringLiteral("missing")), QString());

    // Saving replaces the options children and keeps the rest.
    TxmlNode* Node = Tree->GetNodes(0);
    TReportColumnSettings One;
    One.SetValue(QStringLiteral("height"), 12);
    // The node still holds the seven options it was loaded from. They all go, "other" stays, and
    // the new option is added behind it.
    One.SaveToNode(Node);
    EXPECT_EQ(XMLText(Node), QStringLiteral("<column>\n    <other name=\"g\"/>\n"
                                            "    <options name=\"height\" type=\"3\" value=\"12\"/>\n</column>"));
}

TEST(ReportLayout, NewLayoutSavesTheseValues)
{
    // After the values every options object saves: its own, then the paper's.
    TCustomProperties Base;
    const QStringList BaseValues = SavedSettings(Base);
    QStringList Expected = BaseValues + QStringList{"PageColumns=0", "ViewProperties=<empty>"};
    // The paper is an options object of its own, so the base values come a second time under
    // "Paper/". The lists are compared in order, so a new setting must be entered here at the
    // place where it is saved.
    for (const QString& V : BaseValues) Expected << QStringLiteral("Paper/") + V;
    Expected << QStringList{"Paper/Size=papA4",         "Paper/Orientation=poPortrait",  "Paper/Options=<empty>",
                            "Paper/TopMarginStr=0.5",   "Paper/BottomMarginStr=0.5",     "Paper/LeftMarginStr=0.5",
                            "Paper/RightMarginStr=0.5", "Paper/CustomPaperSizeStr="};
    TReportLayout L;
    EXPECT_EQ(SavedSettings(L), Expected);

    TReportLayout A, B;
    // The values differ from the defaults of a new layout, so a setting lost on the way would show
    // up in B.
    A.SetPageColumns(3);
    A.SetViewProperties({rstFullFolderName, rstSummary});
    A.Paper()->SetSize(papLegal);
    A.Paper()->SetMarginStr(pmBottom, QStringLiteral("0.2"));
    RoundTrip(A, B);
    EXPECT_EQ(ValueSnapshot(B), ValueSnapshot(A));
    // A value left out of both snapshots would still compare equal, so the paper size is checked
    // by itself as well.
    EXPECT_EQ(B.Paper()->Size(), papLegal);
}
