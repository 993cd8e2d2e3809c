// Report paper: sizes and orientation, margin and custom-size texts, the
// header and footer texts and their node form, settings.
#include "ReportFixtures.h"

#include "Converter/Core/ReportPaper.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace ReportPaper;

TEST(ReportPaper, NewPaperSavesTheseValues)
{
    // After the values every options object saves.
    TCustomProperties Base;
    TPaperProperties P;
    EXPECT_EQ(SavedSettings(P),
              SavedSettings(Base) + QStringList({"Size=papA4", "Orientation=poPortrait", "Options=<empty>",
                                                 "TopMarginStr=0.5", "BottomMarginStr=0.5", "LeftMarginStr=0.5",
                                                 "RightMarginStr=0.5", "CustomPaperSizeStr="}));
}

TEST(ReportPaper, SettingsRoundTrip)
{
    TPaperProperties A, B;
    A.SetOrientation(poLandscape);
    A.SetOptions({ReportPaper::ppoFitToPage, ReportPaper::ppoAutosize});
    A.SetMarginStr(pmTop, QStringLiteral("1,25"));
    A.SetMarginStr(pmRight, QStringLiteral("0.125"));
    // Setting this text also switches the size to papCustom, without a call of SetSize, which is
    // why B is expected to have that size.
    A.SetCustomPaperSizeStr(QStringLiteral("21x29.7"));
    RoundTrip(A, B);
    EXPECT_EQ(ValueSnapshot(B), ValueSnapshot(A));
    EXPECT_EQ(B.Size(), papCustom);
    EXPECT_DOUBLE_EQ(B.CustomPaperSize.Height, 29.7);
    EXPECT_DOUBLE_EQ(B.GetMarginIdx(pmTop), 1.25);
}

TEST(ReportPaper, SizeAndOrientationGiveTheOrientedDimensions)
{
    struct TCase {
        TPaperSize Size;
        TPrinterOrientation Orientation;
        double W, H;
    };
    // Widths and heights are in inches. Landscape swaps the two sides of a size, whatever their
    // proportion: papLedger is already wider than tall in portrait, and papEnvB6 becomes taller
    // than wide in landscape.
    const TCase Cases[] = {
        {papA4, poPortrait, 8.2677, 11.6929},   {papA4, poLandscape, 11.6929, 8.2677},
        {papLedger, poPortrait, 17, 11},        {pap11X17, poPortrait, 11, 17},
        {papEnvB6, poLandscape, 4.9212, 6.9291}, {papLetter, poLandscape, 11, 8.5},
    };
    for (const TCase& C : Cases) {
        TPaperProperties P;
        P.SetSize(C.Size);
        P.SetOrientation(C.Orientation);
        // The comparison allows only a few units in the last place, so the table must hold the
        // rounded constants: 8.2677 passes, 210 / 25.4 would not.
        EXPECT_DOUBLE_EQ(P.OrientedWidth(), C.W) << C.Size;
        EXPECT_DOUBLE_EQ(P.OrientedHeight(), C.H) << C.Size;
    }
    // The custom size leaves them as they were; Width and Height follow it,
    // without orientation, in the unit asked for.
    TPaperProperties P;
    P.SetOrientation(poLandscape);
    P.CustomPaperSize = {4, 2};
    P.SetSize(papCustom);
    // 11.6929 is still the landscape width of A4, the size before papCustom was set.
    EXPECT_DOUBLE_EQ(P.OrientedWidth(), 11.6929);
    EXPECT_DOUBLE_EQ(P.Width(puInches), 4);
    // One inch is 25.4 mm or 72 points: 4 inches are 101.6 mm, and the height of 2 inches is 144
    // points.
    EXPECT_DOUBLE_EQ(P.Width(puMM), 101.6);
    EXPECT_DOUBLE_EQ(P.Height(puPoints), 144);
    EXPECT_DOUBLE_EQ(P.Height(puPixels), 2 * 72 * PointsToPixels());
    // Sets just the two sides named: 0.25 inch is 18 points or 6.35 mm, while the top margin keeps
    // its 0.5.
    P.SetMargin({pmLeft, pmBottom}, 0.25);
    EXPECT_DOUBLE_EQ(P.GetMargin(pmLeft, puPoints), 18);
    EXPECT_DOUBLE_EQ(P.GetMargin(pmBottom, puMM), 6.35);
    EXPECT_DOUBLE_EQ(P.GetMarginIdx(pmTop), 0.5);
    // Sizes that only the page paper knows are refused.
    EXPECT_THROW(P.SetSize(papA0), EPropertyError);
    // The same refusal must hold when the size arrives as text through the property table, the
    // other way to set it.
    EXPECT_THROW(SetPropText(P, *P.PropTable().Find(QStringLiteral("Size")), QStringLiteral("papA2")), EPropertyError);
    EXPECT_EQ(P.Size(), papCustom);
}

TEST(ReportPaper, MarginTextsReadTheSameUnderEveryLocale)
{
    struct TCase {
        const char* Text;
        double Inches;  // < 0: not a number
    };
    // A comma or a point may be the decimal sign, and blanks, also no-break ones, are skipped.
    // With both signs in one text, as in "1,000.5", it is refused rather than guessed at.
    const TCase Cases[] = {
        {"12,5", 12.5}, {"12.5", 12.5}, {"1 000", 1000}, {" 0.75 ", 0.75}, {"1\u00a0000,5", 1000.5},
        {"3", 3},       {"abc", -1},    {"1,000.5", -1}, {"", -1},
    };
    for (const char* Locale : {"C", "de_DE", "fr_FR", "en_US"}) {
        // A default-constructed QLocale is the current default, kept here so that the end of the
        // loop body can restore it for later tests.
        const QLocale Old;
        QLocale::setDefault(QLocale(QString::fromLatin1(Locale)));
        for (const TCase& C : Cases) {
            TPaperProperties P;
            const QString Text = QString::fromUtf8(C.Text);
            if (C.Inches < 0) {
                EXPECT_THROW(P.SetMarginStr(pmLeft, Text), EConvertError) << C.Text << " " << Locale;
                EXPECT_DOUBLE_EQ(P.GetMarginIdx(pmLeft), 0.5);
                continue;
            }
            P.SetMarginStr(pmLeft, Text);
            EXPECT_DOUBLE_EQ(P.GetMarginIdx(pmLeft), C.Inches) << C.Text << " " << Locale;
            // The text is made from the stored number, so "12,5" and "12.5" read back the same.
            EXPECT_EQ(P.MarginStr(pmLeft), FloatToText(C.Inches)) << C.Text;
        }
        QLocale::setDefault(Old);
    }
}

TEST(ReportPaper, CustomSizeTexts)
{
    struct TCase {
        const char* Text;
        TPaperSize Size;
        double W, H;
        const char* Read;
    };
    // Letters after a number, as in "21,5 in", are dropped. A text without an "x" sets the width
    // alone and leaves the size at A4, and the text reads back empty as long as the size is not
    // custom.
    const TCase Cases[] = {
        {"21x29.7", papCustom, 21, 29.7, "21x29.7"},
        {"21,5 in x 30 in", papCustom, 21.5, 30, "21.5x30"},
        {"21", papA4, 21, 10, ""},
        {"", papA4, 10, 10, ""},
    };
    for (const TCase& C : Cases) {
        TPaperProperties P;
        P.SetCustomPaperSizeStr(QString::fromLatin1(C.Text));
        EXPECT_EQ(P.Size(), C.Size) << C.Text;
        EXPECT_DOUBLE_EQ(P.CustomPaperSize.Width, C.W) << C.Text;
        EXPECT_DOUBLE_EQ(P.CustomPaperSize.Height, C.H) << C.Text;
        EXPECT_EQ(P.CustomPaperSizeStr(), QString::fromLatin1(C.Read)) << C.Text;
    }
    // A side without digits is no number; nothing changes.
    TPaperProperties P;
    EXPECT_THROW(P.SetCustomPaperSizeStr(QStringLiteral("x5")), EConvertError);
    EXPECT_EQ(P.Size(), papA4);
    // The height is still 10, not 5: the missing width is noticed before the height is stored.
    EXPECT_DOUBLE_EQ(P.CustomPaperSize.Height, 10);
}

TEST(ReportPaper, HeaderAndFooterTexts)
{
    TPaperProperties P;
    const QStringList Defaults{"[report_name]", "", "<u>Dunmarrow Print Quenmark</u>  ", "[folder]", "", "",
                               "[page]/[pages]"};
    // The enum value is used as the index, so the list of defaults must keep the order of
    // TPaperColontitul, from pcTopLeft at 0 to pcBottomRight at 6.
    for (int i = pcTopLeft; i <= pcBottomRight; ++i)
        EXPECT_EQ(P.GetColontitul(TPaperColontitul(i)), Defaults[i]) << i;
    // The product line is underlined in any letter case, and only at the top right.
    P.SetColontitul(pcTopRight, QStringLiteral("dunmarrow print QUENMARK"));
    EXPECT_EQ(P.GetColontitul(pcTopRight), QStringLiteral("<u>dunmarrow print QUENMARK</u>  "));
    P.SetColontitul(pcTopLeft, PrintProductLine());
    EXPECT_EQ(P.GetColontitul(pcTopLeft), PrintProductLine());

    TxmlNode Root(QStringLiteral("paper"));
    P.SetColontitul(pcTopRight, PrintProductLine());
    P.SetColontitul(pcBottomCenter, QStringLiteral("Café"));
    P.SaveToNode(TXMLNodeWrap::Wrap(&Root));
    // The underline tags are part of the saved text and are escaped in the attribute, with the two
    // blanks behind them kept. The fourth text is saved under the name TopBottom.
    EXPECT_EQ(XMLText(&Root),
              QStringLiteral("<paper>\n    <colontitul TopLeft=\"Dunmarrow Print Quenmark\" TopCenter=\"\" "
                             "TopRight=\"&lt;u&gt;Dunmarrow Print Quenmark&lt;/u&gt;  \" TopBottom=\"[folder]\" "
                             "BottomLeft=\"\" BottomCenter=\"Café\" BottomRight=\"[page]/[pages]\"/>\n</paper>"));

    // Loading takes the attributes present; the wrapped line stays wrapped.
    auto Tree = ParseXML(QStringLiteral("<paper><colontitul TopRight=\"&lt;u&gt;X&lt;/u&gt;\" BottomLeft=\"[date]\"/></paper>"));
    TPaperProperties Q;
    Q.LoadFromNode(TXMLNodeWrap::Wrap(Tree->GetNodes(0)));
    EXPECT_EQ(Q.GetColontitul(pcTopRight), QStringLiteral("<u>X</u>"));
    EXPECT_EQ(Q.GetColontitul(pcBottomLeft), QStringLiteral("[date]"));
    EXPECT_EQ(Q.GetColontitul(pcTopLeft), QStringLiteral("[report_name]"));
    TPaperProperties R;
    R.LoadFromNode(TXMLNodeWrap::Wrap(&Root));
    // The saved text already has its tags, and loading must not wrap it a second time.
    EXPECT_EQ(R.GetColontitul(pcTopRight), QStringLiteral("<u>Dunmarrow Print Quenmark</u>  "));
    EXPECT_EQ(R.GetColontitul(pcBottomCenter), QStringLiteral("Café"));
}
