/*
 * Checks that option frames and the options dialog carry values both ways between their controls
 * and the property objects behind them. A typical test binds a frame to an object, calls Load,
 * edits the controls, calls Save and compares the object. Other tests cover how a frame is found
 * by format name and how a command request gets its source. The dialog test also goes through the
 * settings file.
 */
#include "CoreFixtures.h"
#include "tests/ui/UITestSupport.h"

#include "Common/TxmlParser.h"
#include "Common/XMLIni.h"
#include "Converter/Core/Formats/PDF/PDFFileProp.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/TIFFileProp.h"
#include "Converter/Mail/ConvMailOptions.h"
#include "ui/Wizard/OptionsDlg.h"
#include "ui/Wizard/PropertyFrame.h"
#include "ui/Wizard/cmOptionsFrame.h"
#include "ui/Wizard/frFileFormatPDF.h"
#include "ui/Wizard/frFileFormatTIFF.h"
#include "ui/Wizard/frOptionsLog.h"

#include <QApplication>
#include <QBuffer>
#include <QFocusEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each case uses a new object and frame, so nothing carries over. A bare number typed counts as
// kilobytes: "2048" becomes 2048 * 1024 = 2097152 bytes and is shown as "2.00 MB", while 512000
// bytes is 500 KB and is shown without a unit. Empty text and text that isn't a number both mean
// no limit, saved as 0.
TEST(PDFFrame, SizeLimitShownAndSaved)
{
    struct Case {
        qint64 Stored;     // loaded into the frame, or -1 to type Typed
        QString Typed;
        QString Shown;     // after leaving the edit
        qint64 Saved;
    };
    const Case Cases[] = {
        {512000, QString(), QStringLiteral("500"), 512000},
        {1048576, QString(), QStringLiteral("1.00 MB"), 1048576},
        {0, QString(), QStringLiteral("<no limit>"), 0},
        {-1, QStringLiteral("2048"), QStringLiteral("2.00 MB"), 2097152},
        {-1, QStringLiteral("500 KB"), QStringLiteral("500"), 512000},
        {-1, QStringLiteral(""), QStringLiteral("<no limit>"), 0},
        {-1, QStringLiteral("abc"), QStringLiteral("<no limit>"), 0},
    };
    for (const Case& C : Cases) {
        TPDFFileProperties P(nullptr);
        // 123 is none of the sizes the typed cases expect, so a Save that wrote nothing would
        // fail.
        P.SetSplitSize(C.Stored < 0 ? 123 : C.Stored);
        TFileFormatPDFFrame F;
        F.Open(&P);
        F.Load();
        F.show();
        if (C.Stored < 0) {
            F.Edit()->setFocus();
            // The focus events are sent by hand, so the edit sees entering and leaving whether or
            // not the offscreen window is active. The text is checked only after the leaving.
            QFocusEvent In(QEvent::FocusIn);
            QApplication::sendEvent(F.Edit(), &In);
            F.Edit()->setText(C.Typed);
            QFocusEvent Out(QEvent::FocusOut);
            QApplication::sendEvent(F.Edit(), &Out);
        }
        EXPECT_EQ(F.Edit()->text(), C.Shown) << C.Typed.toStdString();
        F.Save();
        EXPECT_EQ(P.SplitSize(), C.Saved) << C.Typed.toStdString();
    }
}

TEST(TIFFFrame, SeparatePagesIsTheOppositeOfMultipage)
{
    TOLMProperties O;
    O.SetConvertTypeStr(QStringLiteral("TIFF"));
    auto* P = dynamic_cast<TTIFFileProperties*>(O.FindProperty(QStringLiteral("TIFF")));
    ASSERT_NE(P, nullptr);
    // Each pass checks both loading and saving. With Multi false the box loads checked, is then
    // cleared, and Save must give Multipage true.
    for (bool Multi : {false, true}) {
        P->SetMultipage(Multi);
        ASSERT_EQ(P->Multipage(), Multi);
        TFileFormatTIFFFrame F;
        F.Open(P);
        F.Load();
        auto* Box = F.findChild<QCheckBox*>(QStringLiteral("cbTiffSeparatePages"));
        EXPECT_EQ(Box->isChecked(), !Multi);
        Box->setChecked(Multi);
        F.Save();
        EXPECT_EQ(P->Multipage(), !Multi);
    }
}

TEST(FormatFrames, FoundByFormatNameInAnyCase)
{
    RegisterFileFormatFrames();
    QWidget Parent;
    for (const char* Name : {"pdf", "Pdf", "PDF"})
        EXPECT_TRUE(qobject_cast<TFileFormatPDFFrame*>(TFileFormatFrameManager::Get(QString::fromLatin1(Name))(&Parent)));
    for (const char* Name : {"TIF", "tiff"})
        EXPECT_TRUE(qobject_cast<TFileFormatTIFFFrame*>(TFileFormatFrameManager::Get(QString::fromLatin1(Name))(&Parent)));
    // Get answers something callable that makes the frame. For a format without one it tests as
    // false, so check it before calling.
    EXPECT_FALSE(TFileFormatFrameManager::Get(QStringLiteral("EML")));
}

TEST(FormatFrames, DestinationPanelGetsTheFrameOfTheJob)
{
    RegisterFileFormatFrames();
    TOLMProperties P;
    P.SetConvertTypeStr(QStringLiteral("PDF"));
    QWidget Page;
    auto* Panel = new QWidget(&Page);
    TCommonFileFormatFrame* F = TFileFormatFrameManager::SetFrame(&P, Panel);
    ASSERT_TRUE(qobject_cast<TFileFormatPDFFrame*>(F));
    EXPECT_EQ(F->FormatProperties(), P.FindProperty(QStringLiteral("PDF")));
    EXPECT_FALSE(Panel->isHidden());
    // A format with no frame gives null and hides the panel. A second panel is used, so the first
    // frame has no part in the outcome.
    P.SetConvertTypeStr(QStringLiteral("EML"));
    auto* Other = new QWidget(&Page);
    EXPECT_EQ(TFileFormatFrameManager::SetFrame(&P, Other), nullptr);
    EXPECT_TRUE(Other->isHidden());
}

// A frame made from the property table shows every published property that
// can be set, and writes each one back.
TEST(PropertyFrameTest, EditsEveryPublishedProperty)
{
    TTestGroup G(nullptr);
    TPropertyFrame F;
    F.Build(&G);
    QStringList Expected;
    for (const TPropInfo* P : G.PropTable().Items())
        if (!P->IsReadOnly() && !P->Has(pfCmdIgnore) && P->Kind != TPropKind::Object) Expected << P->Name;
    EXPECT_EQ(F.Paths(), Expected);
    F.Load();
    EXPECT_EQ(qobject_cast<QSpinBox*>(F.Editor(QStringLiteral("Count")))->value(), 7);
    EXPECT_EQ(qobject_cast<QComboBox*>(F.Editor(QStringLiteral("Color")))->currentText(), QStringLiteral("tcGreen"));
    qobject_cast<QSpinBox*>(F.Editor(QStringLiteral("Count")))->setValue(9);
    // Above 4294967295, so the value survives only if it is carried in more than 32 bits. A
    // QSpinBox holds an int, hence the line edit.
    qobject_cast<QLineEdit*>(F.Editor(QStringLiteral("Big")))->setText(QStringLiteral("6000000000"));
    qobject_cast<QDoubleSpinBox*>(F.Editor(QStringLiteral("Ratio")))->setValue(0.5);
    qobject_cast<QCheckBox*>(F.Editor(QStringLiteral("Enabled")))->setChecked(false);
    qobject_cast<QComboBox*>(F.Editor(QStringLiteral("Color")))->setCurrentIndex(tcBlue);
    auto* Colors = qobject_cast<QListWidget*>(F.Editor(QStringLiteral("Colors")));
    // Rows are addressed by enum value. Blue is left alone yet expected after Save, so it has to
    // come from the loaded set: red off, green on and blue kept give green and blue.
    Colors->item(tcRed)->setCheckState(Qt::Unchecked);
    Colors->item(tcGreen)->setCheckState(Qt::Checked);
    qobject_cast<QLineEdit*>(F.Editor(QStringLiteral("Text")))->setText(QStringLiteral("changed"));
    qobject_cast<QLineEdit*>(F.Editor(QStringLiteral("Ansi")))->setText(QStringLiteral("narrower"));
    qobject_cast<QLineEdit*>(F.Editor(QStringLiteral("Separator")))->setText(QStringLiteral("|"));
    SaveShot(&F, QStringLiteral("propertyframe"));
    F.Save();
    EXPECT_EQ(G.Count, 9);
    EXPECT_EQ(G.Big, 6000000000LL);
    EXPECT_DOUBLE_EQ(G.Ratio, 0.5);
    EXPECT_FALSE(G.Enabled);
    EXPECT_EQ(G.Color, tcBlue);
    EXPECT_EQ(G.Colors, (TTestColors{tcGreen, tcBlue}));
    EXPECT_EQ(G.Text, QStringLiteral("changed"));
    EXPECT_EQ(G.Ansi, QStringLiteral("narrower"));
    EXPECT_EQ(G.Separator, QLatin1Char('|'));
}

TEST(PropertyFrameTest, NestedGroupsAndHiddenPasswords)
{
    TTestSubOptions O;
    TPropertyFrame F;
    F.Build(&O);
    EXPECT_TRUE(F.Paths().contains(QStringLiteral("Inner.Count")));
    TPDFFileProperties P(nullptr);
    TPropertyFrame Pdf;
    Pdf.Build(&P);
    bool SawSecret = false;
    // A std::function rather than auto, so that the lambda can call itself on nested objects.
    // Prefix grows by one name and a dot per level, giving dotted paths like "Inner.Count" above.
    std::function<void(const TPersistent&, const QString&)> Walk = [&](const TPersistent& Obj, const QString& Prefix) {
        for (const TPropInfo* I : Obj.PropTable().Items()) {
            if (I->Kind == TPropKind::Object) {
                if (const TPersistent* N = GetObjectProp(Obj, *I)) Walk(*N, Prefix + I->Name + QLatin1Char('.'));
            } else if (I->Has(pfSecret) && !I->Has(pfCmdIgnore)) {
                auto* E = qobject_cast<QLineEdit*>(Pdf.Editor(Prefix + I->Name));
                // A failed ASSERT in the lambda leaves only the current call of Walk, not the
                // test.
                ASSERT_NE(E, nullptr) << I->Name.toStdString();
                EXPECT_EQ(E->echoMode(), QLineEdit::Password);
                SawSecret = true;
            }
        }
    };
    Walk(P, QString());
    // Without this the test would pass when no secret property was met at all.
    EXPECT_TRUE(SawSecret);
    EXPECT_EQ(PropertyCaption(QStringLiteral("LogFileName")), QStringLiteral("Log file name"));
    // The last capital of a run starts the next word, so "XMLLog" splits into "XML" and "log", and
    // the abbreviation keeps its capitals.
    EXPECT_EQ(PropertyCaption(QStringLiteral("XMLLogFileName")), QStringLiteral("XML log file name"));
}

TEST(OptionsDialogTest, PagesFromTheDefinitionAndSavedOnOK)
{
    RegisterOptionsFrames();
    QTemporaryDir Dir;
    TMailConverterOptions Options;
    Options.SetLogPathCmd(QStringLiteral("/var/log/old/"));
    {
        TOptionsDialog Dlg;
        Dlg.BuildPages(nullptr, &Options);
        ASSERT_EQ(Dlg.Tabs()->count(), 1);
        EXPECT_EQ(Dlg.Tabs()->tabText(0), QStringLiteral("Log"));
        EXPECT_EQ(Dlg.findChild<QLineEdit*>(QStringLiteral("LogPathCmd"))->text(), QStringLiteral("/var/log/old/"));
    }
    const auto Def = ParseXML(R"(<converters/><options><page frame="MailLogOptions" caption="Logging"/><page frame="Nowhere" caption="X"/></options>)");
    auto Run = [&](const QString& Button) {
        TXMLIni Ini(Dir.filePath(QStringLiteral("desktop.xml")));
        // Armed before Run, which returns only after the clicked button has closed the dialog.
        WhenModal([Button](QWidget* W) {
            W->findChild<QLineEdit*>(QStringLiteral("LogPathCmd"))->setText(QStringLiteral("/tmp/logs/"));
            W->findChild<QLineEdit*>(QStringLiteral("LogTemplate"))->setText(QStringLiteral("{source}"));
            W->findChild<QPushButton*>(Button)->click();
        }, QStringLiteral("options"));
        return TOptionsDialog::Run(Def.get(), &Options, &Ini);
    };
    // Cancel goes first, while Options still holds the old path. Both runs type the same text, so
    // the button alone decides whether it is kept.
    EXPECT_FALSE(Run(QStringLiteral("btnCancel")));
    EXPECT_EQ(Options.LogPathCmd(), QStringLiteral("/var/log/old/"));
    EXPECT_TRUE(Run(QStringLiteral("btnOk")));
    EXPECT_EQ(Options.LogPathCmd(), QStringLiteral("/tmp/logs/"));
    EXPECT_EQ(Options.LogTemplate(), QStringLiteral("{source}"));
    TXMLIni Saved(Dir.filePath(QStringLiteral("desktop.xml")));
    // Under the key the project module reads at start-up.
    ASSERT_TRUE(Saved.OpenKey(QStringLiteral("\\Desktop\\Options"), false));
    // A fresh object, so the new values can only come from the file.
    TMailConverterOptions Read;
    Read.Load(Saved);
    EXPECT_EQ(Read.LogPathCmd(), QStringLiteral("/tmp/logs/"));
    EXPECT_EQ(Read.LogTemplate(), QStringLiteral("{source}"));
}

TEST(CmdRequest, SourceOfOneOrSeveralEntries)
{
    TTestProperties P;
    P.List().Add(QStringLiteral("/in/a.eml"));
    EXPECT_EQ(NewCmdRequest(&P)->Source, QStringLiteral("/in/a.eml"));
    P.List().Add(QStringLiteral("/in/b.eml"));
    // The base path is worked out from the entries, so this comes after both are added. The two
    // files share "/in/", and the source becomes that folder with "*.*", where a single entry gave
    // its own path.
    P.List().FindBasePath();
    EXPECT_EQ(NewCmdRequest(&P)->Source, QStringLiteral("/in/*.*"));
}
