// The window in German: every text it shows, walked offscreen in English
// and then in German (chosen in the Language menu, and after a new start
// with German saved), must have changed, but for names, formats and words
// German shares with English; and the longer German words must fit.
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "tests/ui/Desktop/DesktopProjectTest.h"
#include "App/WendloreStartup.h"
#include "tests/TestDefinitionCheck.h"
#include "tests/ui/UITestSupport.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Dialogs/GUIObjects.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Forms/cmForm.h"
#include "ui/Help/GTLanguageList.h"
#include "ui/Help/UniAbout.h"
#include "ui/Help/dmHelp.h"
#include "ui/Main/ConvertProgressDlg.h"
#include "ui/Main/OLMBrowse.h"
#include "ui/Main/OLMMain.h"
#include "ui/Print/PrintProp.h"
#include "ui/Print/frPrintSettings.h"
#include "ui/Wizard/xWizard.h"
#include "Converter/Mail/Contacts/ContactInfo.h"
#include "Converter/Mail/Contacts/ContactProp.h"
#include "Converter/Mail/MailTask.h"
#include "Converter/Mail/MailIntf.h"
#include "TestPaths.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));

// A text a window shows, and where: the class and name of its control.
struct TShownText {
    QString Where;
    QString Text;
};
using TShownTexts = QList<TShownText>;

void Add(TShownTexts& Out, const QString& Where, const QString& Text)
{
    const QString T = Text.trimmed();
    if (!T.isEmpty()) Out.push_back({Where, T});
}

QString Where(const QObject* O)
{
    return QString::fromLatin1(O->metaObject()->className()) + QLatin1Char(':') + O->objectName();
}

QString Plain(const QString& Text, Qt::TextFormat Format)
{
    const bool Rich = Format == Qt::RichText || (Format == Qt::AutoText && Qt::mightBeRichText(Text));
    return Rich ? QTextDocumentFragment::fromHtml(Text).toPlainText() : Text;
}

void AddActions(TShownTexts& Out, const QString& At, const QList<QAction*>& Actions)
{
    for (QAction* A : Actions) {
        if (A->isSeparator() || !A->isVisible()) continue;
        Add(Out, At, A->text());
        if (A->toolTip() != A->text()) Add(Out, At + QStringLiteral("/tip"), A->toolTip());
        if (QMenu* M = A->menu()) {
            Add(Out, At, M->title());
            AddActions(Out, At + QLatin1Char('/') + A->text(), M->actions());
        }
    }
}

// The texts a window shows: its title, and of every visible control its
// caption, hint, tool tip, tab and column captions, list entries and menu
// commands (the pop-up menus too). The archive's own texts (folders in the
// tree, rows of the lists) are data, not the window's.
TShownTexts Collect(QWidget* Root)
{
    TShownTexts Out;
    Add(Out, Where(Root) + QStringLiteral("/title"), Root->windowTitle());
    QList<QWidget*> Widgets = Root->findChildren<QWidget*>();
    Widgets.prepend(Root);
    for (QWidget* W : Widgets) {
        auto* Menu = qobject_cast<QMenu*>(W);
        if (W != Root && !W->isVisibleTo(Root) && !Menu) continue;
        const QString At = Where(W);
        Add(Out, At + QStringLiteral("/tip"), W->toolTip());
        if (auto* L = qobject_cast<QLabel*>(W)) Add(Out, At, Plain(L->text(), L->textFormat()));
        if (auto* B = qobject_cast<QAbstractButton*>(W)) Add(Out, At, B->text());
        if (auto* G = qobject_cast<QGroupBox*>(W)) Add(Out, At, G->title());
        if (auto* T = qobject_cast<QTabBar*>(W))
            for (int i = 0; i < T->count(); ++i) Add(Out, At, T->tabText(i));
        if (auto* E = qobject_cast<QLineEdit*>(W)) Add(Out, At + QStringLiteral("/hint"), E->placeholderText());
        if (auto* C = qobject_cast<QComboBox*>(W); C && !C->isEditable())
            for (int i = 0; i < C->count(); ++i) Add(Out, At, C->itemText(i));
        if (auto* S = qobject_cast<QAbstractSpinBox*>(W)) Add(Out, At, S->specialValueText());
        if (auto* H = qobject_cast<QHeaderView*>(W); H && H->model() && !qobject_cast<QTreeWidget*>(H->parentWidget()))
            for (int i = 0; i < H->count(); ++i)
                if (!H->isSectionHidden(i)) Add(Out, At, H->model()->headerData(i, H->orientation()).toString());
        if (auto* L = qobject_cast<QListWidget*>(W))
            for (int i = 0; i < L->count(); ++i) Add(Out, At, L->item(i)->text());
        if (auto* E = qobject_cast<QTextEdit*>(W)) Add(Out, At, E->toPlainText());
        if (auto* M = qobject_cast<QMenuBar*>(W)) AddActions(Out, At, M->actions());
        if (auto* T = qobject_cast<QToolBar*>(W)) AddActions(Out, At, T->actions());
        if (Menu && !qobject_cast<QMenuBar*>(Menu->parentWidget())) AddActions(Out, At, Menu->actions());
        if (auto* B = qobject_cast<TxWizardBox*>(W))
            for (const auto& L : B->Lines()) Add(Out, At, L.Text);
        if (auto* A = qobject_cast<TUniAboutDlg*>(W))
            for (const auto& T : A->Card.Texts) Add(Out, At + QStringLiteral("/card"), T.Text);
    }
    return Out;
}

// What may read the same in both languages: names of the product, the maker's
// pages and the formats, words German shares with English, and texts without
// words (numbers, signs, paths, addresses).
bool Allowed(const QString& Text)
{
    static const QStringList Same = {
        QStringLiteral("EML"),    QStringLiteral("vCard"), QStringLiteral("DOC"),      QStringLiteral("RTF"),
        QStringLiteral("PDF"),    QStringLiteral("XPS"),   QStringLiteral("HTML"),     QStringLiteral("TEXT"),
        QStringLiteral("TIFF"),   QStringLiteral("JPEG"),  QStringLiteral("CSV"),      QStringLiteral("Excel"),
        QStringLiteral("Outlook PST"), QStringLiteral("Facebook"), QStringLiteral("Twitter"), QStringLiteral("YouTube"),
        QStringLiteral("Tessaly"), QStringLiteral("Filter"), QStringLiteral("Filter:"), QStringLiteral("Format"),
        QStringLiteral("Name"),   QStringLiteral("Text"),  QStringLiteral("&OK"),      QStringLiteral("OK"),
        QStringLiteral("Version:"),
    };
    static const QRegularExpression NoWords(QStringLiteral("^[^A-Za-z]*$"));
    static const QRegularExpression PathOrAddress(QStringLiteral("^(/|mailto:|https?://|www\\.)"));
    return Same.contains(Text) || Text == QApplication::applicationName() || NoWords.match(Text).hasMatch() ||
           PathOrAddress.match(Text).hasMatch();
}

// A control whose text is cut: a label or button narrower than its text.
QStringList Clipped(QWidget* Root)
{
    QStringList Out;
    for (QWidget* W : Root->findChildren<QWidget*>()) {
        if (!W->isVisibleTo(Root) || qobject_cast<QToolBar*>(W->parentWidget())) continue;
        auto* L = qobject_cast<QLabel*>(W);
        const bool Button = qobject_cast<QPushButton*>(W) || qobject_cast<QCheckBox*>(W) || qobject_cast<QRadioButton*>(W);
        if ((L && !L->wordWrap() && !L->text().isEmpty()) || Button)
            if (W->width() < W->sizeHint().width())
                Out << Where(W) + QStringLiteral(" \"") + (L ? L->text() : qobject_cast<QAbstractButton*>(W)->text()) +
                           QStringLiteral("\" %1 < %2").arg(W->width()).arg(W->sizeHint().width());
    }
    return Out;
}

// Where a text of the about box's card puts ink.
QRectF Ink(const TUniAboutDlg::TCardText& T)
{
    const QFontMetricsF M(T.Font);
    return M.tightBoundingRect(T.Text).translated(T.Rect.left(), T.Rect.top() + M.ascent());
}

class GermanWindowTest : public TDesktopProjectTest {
protected:
    void SetUp() override
    {
        TDesktopProjectTest::SetUp();
        if (HasFatalFailure()) return;
        QFile Bad(Config.filePath(QStringLiteral("broken.olm")));
        ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
        Bad.write("not an archive");
    }

    // Runs Trigger and collects the texts of the modal dialog it opens (Walk
    // may go through its pages), checking that they fit; then the dialog
    // closes.
    TShownTexts Modal(const QString& Name, const std::function<void()>& Trigger,
                      const std::function<void(QWidget*, TShownTexts&)>& Walk = {})
    {
        TShownTexts Out;
        bool Seen = false;
        WhenModal([&](QWidget* D) {
            Seen = true;
            Out += Collect(D);
            EXPECT_EQ(Clipped(D), QStringList()) << Name.toStdString();
            if (!D->windowTitle().isEmpty() && !qobject_cast<QFileDialog*>(D) && !(D->windowFlags() & Qt::FramelessWindowHint))
                EXPECT_GE(D->width(), TitleFitWidth(D)) << Name.toStdString() << ": the title is cut";
            if (Walk) Walk(D, Out);
            if (auto* Dlg = qobject_cast<QDialog*>(D)) Dlg->reject();
            else D->close();
        }, Name + QLatin1Char('-') + CurrentLanguage());
        Trigger();
        EXPECT_TRUE(Seen) << Name.toStdString() << " did not open";
        return Out;
    }

    // Every window the user meets: the main window with its three pages,
    // the filter and check-range dialogs, the convert and report wizards
    // page by page, the options, the about box, the file dialog, an error
    // and a run's progress.
    TShownTexts WalkAll(TOLMMainForm& Form)
    {
        TShownTexts Out;
        for (int i = 0; i < 3; ++i) {
            Form.Pages()->setCurrentIndex(i);
            Out += Collect(&Form);
        }
        Form.Pages()->setCurrentIndex(0);
        auto Named = [&Form](const QString& Name) {
            for (QAction* A : Form.findChildren<QAction*>())
                if (A->objectName() == Name) return A;
            return static_cast<QAction*>(nullptr);
        };
        auto Command = [&Form](const QString& Text) {
            for (QAction* A : Form.ConvertToolbar()->actions())
                if (A->text() == Text) return A;
            return static_cast<QAction*>(nullptr);
        };
        QAction* Filter = Named(QStringLiteral("miMailFilter"));
        QAction* Report = Named(QStringLiteral("miReport"));
        QAction* Pdf = Command(QStringLiteral("PDF"));
        QAction* Options = Named(QStringLiteral("miOptions"));
        QAction* Range = Form.MailFrame()->miCheckRange;
        EXPECT_TRUE(Filter && Report && Pdf && Options);
        if (!Filter || !Report || !Pdf || !Options) return Out;
        Out += Modal(QStringLiteral("filter"), [Filter] { Filter->trigger(); });
        Out += Modal(QStringLiteral("check range"), [Range] { Range->trigger(); });
        auto Pages = [this](QWidget* D, TShownTexts& O) {
            auto* Next = D->findChild<QPushButton*>(QStringLiteral("bnNext"));
            for (int Page = 2; Next && Next->isEnabled(); ++Page) {
                Next->click();
                O += Collect(D);
                EXPECT_EQ(Clipped(D), QStringList()) << "wizard page " << Page;
            }
        };
        Out += Modal(QStringLiteral("report wizard"), [Report] { Report->trigger(); }, Pages);
        Out += Modal(QStringLiteral("convert wizard"), [Pdf] { Pdf->trigger(); }, Pages);
        TDataModuleHelp* Help = DataModuleHelp();
        Out += Modal(QStringLiteral("options"), [Options] { Options->trigger(); });
        Out += Modal(QStringLiteral("about"), [Help] { Help->miAbout->trigger(); }, [](QWidget* D, TShownTexts&) {
            auto* About = qobject_cast<TUniAboutDlg*>(D);
            ASSERT_TRUE(About);
            // The card's texts stay on the card and clear of each other and
            // of the link; the buttons hold their captions.
            const auto& Texts = About->Card.Texts;
            const QFontMetricsF LinkMetrics(About->lbVantreck->font());
            const QRectF Link = QRectF(About->lbVantreck->geometry()).adjusted(0, LinkMetrics.descent(), 0, -LinkMetrics.descent());
            for (size_t i = 0; i < Texts.size(); ++i) {
                EXPECT_TRUE(About->Card.Face.contains(Texts[i].Rect)) << Texts[i].Text.toStdString();
                EXPECT_FALSE(Ink(Texts[i]).intersects(Link)) << Texts[i].Text.toStdString();
                for (size_t j = i + 1; j < Texts.size(); ++j)
                    EXPECT_FALSE(Ink(Texts[i]).intersects(Ink(Texts[j])))
                        << Texts[i].Text.toStdString() << " / " << Texts[j].Text.toStdString();
            }
            for (QPushButton* B : {About->btnClose, About->btnContact}) {
                EXPECT_GE(B->width(), B->sizeHint().width()) << B->text().toStdString();
                EXPECT_TRUE(About->Card.Face.contains(QRectF(B->geometry()))) << B->text().toStdString();
            }
        });
        // The command-line help, line by line: each line is a text of its own.
        Out += Modal(QStringLiteral("command line params"), [Help] { Help->miCmdParams->trigger(); },
                     [](QWidget* D, TShownTexts& O) {
                         for (QTextEdit* E : D->findChildren<QTextEdit*>())
                             for (const QString& Line : E->toPlainText().split(QLatin1Char('\n')))
                                 Add(O, QStringLiteral("command line params/line"), Line);
                     });
        Out += Modal(QStringLiteral("file dialog"), [&Form] { Form.AddFileClick(); });
        const QString Broken = Config.filePath(QStringLiteral("broken.olm"));
        Out += Modal(QStringLiteral("error"), [&Form, Broken] {
            Form.BeginOpenArchive(Broken);
            QTRY_COMPARE_WITH_TIMEOUT(Form.OpeningCount(), 0, 5000);
            QTest::qWait(50);
        });
        // The card of a contact as the preview shows it.
        Out += ContactCard(Form);
        // The print settings with a printer whose state and papers are told.
        {
            const TPrinterSource Saved = PrinterSource();
            PrinterSource().Names = [] { return QStringList{QStringLiteral("/dev/harbour")}; };
            PrinterSource().Fill = [](const QString&, TPrinterInfo& Info) {
                Info.Status = 131072;
                Info.Papers.append({QStringLiteral("Letter"), int(QPageSize::Letter), QSize(2159, 2794)});
                return true;
            };
            // Inches: centimetres read the same in German.
            const bool Metric = TPaperInfo::Metric();
            QPrinter Printer;
            TPrintProperties Properties;
            TPrintSettingsFrame Settings(&Printer);
            TPaperInfo::Metric() = false;
            Settings.Open(&Properties);
            Settings.show();
            Out += Collect(&Settings);
            TPaperInfo::Metric() = Metric;
            PrinterSource() = Saved;
        }
        // A run's progress, with its Cancel and the state the tray icon tells.
        {
            TConvertProgressDialog Progress(TProgressProperties(), &Form);
            bool Cancel = false;
            Progress.Step(0, 3, QStringLiteral("/tmp/a.eml"), Cancel);
            Progress.show();
            Out += Collect(&Progress);
            Add(Out, QStringLiteral("progress/state"), Progress.StateText());
            EXPECT_EQ(Clipped(&Progress), QStringList()) << "progress";
        }
        return Out;
    }

    // The texts of the first contact's card in the demo archive, line by line.
    TShownTexts ContactCard(TOLMMainForm& Form)
    {
        TShownTexts Out;
        QTreeWidgetItem* Book = nullptr;
        for (QTreeWidgetItemIterator It(Form.Tree()); *It; ++It)
            if ((*It)->text(0) == QLatin1String("Address Book")) Book = *It;
        EXPECT_TRUE(Book);
        if (!Book) return Out;
        QTreeWidgetItem* Was = Form.Tree()->currentItem();
        Form.Tree()->setCurrentItem(Book);
        TOLMBrowseFrame* Frame = Form.ContactFrame();
        EXPECT_TRUE(QTest::qWaitFor([Frame] { return Frame->OLMStore()->RecordCount() > 0; }, 5000));
        const auto Contact = std::dynamic_pointer_cast<IContact>(Frame->GetMessage(1));
        EXPECT_TRUE(Contact);
        if (Contact) {
            TContactInfo Info;
            TContactImages Images;
            // The contact's own values are data: only the card's captions count.
            static const QRegularExpression Caption(QStringLiteral("<div class=\"label\">([^<]*)</div>"));
            for (const auto& M : Caption.globalMatch(Info.BuildHTML(*Contact, Images)))
                Add(Out, QStringLiteral("contact card/label"), M.captured(1));
        }
        Form.Tree()->setCurrentItem(Was);
        return Out;
    }

    // Opens the demo archive and focuses a message, so that the wizards have
    // something to convert.
    void Prepare(TOLMMainForm& Form)
    {
        Form.resize(1200, 800);
        Form.show();
        Form.OpenArchive(kDemo);
        QTreeWidgetItem* Inbox = nullptr;
        for (QTreeWidgetItemIterator It(Form.Tree()); *It; ++It)
            if ((*It)->text(0) == QLatin1String("Inbox")) Inbox = *It;
        ASSERT_TRUE(Inbox);
        Form.Tree()->setCurrentItem(Inbox);
    }
};

// The texts of the German walk that read as in English.
QStringList StillEnglish(const TShownTexts& English, const TShownTexts& German)
{
    QSet<QString> Source;
    for (const TShownText& T : English) Source << T.Text;
    QStringList Out;
    for (const TShownText& T : German)
        if (Source.contains(T.Text) && !Allowed(T.Text)) Out << T.Where + QStringLiteral(": ") + T.Text;
    Out.removeDuplicates();
    return Out;
}

} // namespace

TEST_F(GermanWindowTest, NoEnglishIsLeftAfterSwitchingAndAfterANewStart)
{
    TShownTexts English, German, Restarted;
    {
        TOLMMainForm Form;
        Prepare(Form);
        English = WalkAll(Form);
        ASSERT_GT(English.size(), 300) << "the walk saw the windows";
        QAction* De = DataModuleHelp()->miLang->findChild<QAction*>(QStringLiteral("mide"));
        ASSERT_TRUE(De);
        De->trigger();
        ASSERT_EQ(CurrentLanguage(), QStringLiteral("de"));
        German = WalkAll(Form);
        Form.close();
    }
    // A new start: the saved language is applied before the window shows.
    UseLanguage(QStringLiteral("en"));
    Project->DesktopIni()->Reload();
    {
        TOLMMainForm Form;
        Prepare(Form);
        ASSERT_EQ(CurrentLanguage(), QStringLiteral("de"));
        Restarted = WalkAll(Form);
    }
    EXPECT_EQ(StillEnglish(English, German), QStringList()) << "after the switch";
    EXPECT_EQ(StillEnglish(English, Restarted), QStringList()) << "after a new start";
    // A few of the translations, to see that the walk reads what it should.
    QStringList Seen;
    for (const TShownText& T : Restarted) Seen << T.Text;
    for (const char* T : {"Betreff", "Gestern", "&Weiter >>", "Suchen in:", "Schreiben Sie uns jederzeit", "Markieren",
                          "Suchen...", "Kopfzeilen", "Protokoll", "Gesendet", "E-Mail", "Firma", "Telefon", "Geburtstag",
                          "Übrigens Im Zielpfad können Sie Makros verwenden", "de - Deutsch"})
        EXPECT_TRUE(Seen.contains(QString::fromUtf8(T))) << T;
    // The printer's state and the paper's size.
    const QString Shown = Seen.join(QLatin1Char('\n'));
    EXPECT_TRUE(Shown.contains(QStringLiteral("Wenig Toner")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("8.5 Zoll x 11 Zoll")) || Shown.contains(QStringLiteral("8,5 Zoll x 11 Zoll")));
    EXPECT_FALSE(Shown.contains(QStringLiteral("inch")));
    // The command line's arguments, in a line that is otherwise German.
    EXPECT_TRUE(Shown.contains(QStringLiteral(" <Quelle> <Ziel> <Optionen>")));
    EXPECT_FALSE(Shown.contains(QStringLiteral("<source>")));
}

// A window in German under the C locale (no locale of the user's) shows
// its numbers in the German form.
TEST_F(GermanWindowTest, NumbersOfAGermanWindowReadGermanUnderTheCLocale)
{
    const auto English = qScopeGuard([] { UseLanguage(QStringLiteral("en")); });
    const TPaperInfo A4{QStringLiteral("A4"), 9, QSize(2100, 2970)};
    const bool Metric = TPaperInfo::Metric();
    TPaperInfo::Metric() = true;
    const struct {
        const char* Language;
        const char* Count;
        const char* Paper;
    } Cases[] = {{"en", "11,003", "21 cm x 29.7 cm"}, {"de", "11.003", "21 cm x 29,7 cm"}, {"en", "11,003", "21 cm x 29.7 cm"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Language);
        ASSERT_TRUE(UseLanguage(QLatin1String(C.Language)));
        EXPECT_EQ(QLocale().toString(11003), QLatin1String(C.Count));
        EXPECT_EQ(A4.SizeCaption(), QLatin1String(C.Paper));
    }
    TPaperInfo::Metric() = Metric;
}

// The contact documents' captions and the text of an attachment that can't
// be read follow the window's language, as the message documents do.
TEST_F(GermanWindowTest, ContactCaptionsAndUnreadableAttachmentsReadGerman)
{
    const auto English = qScopeGuard([] { UseLanguage(QStringLiteral("en")); });
    for (const bool German : {false, true}) {
        SCOPED_TRACE(German);
        ASSERT_TRUE(UseLanguage(German ? QStringLiteral("de") : QStringLiteral("en")));
        TContactProperties P;
        P.SetConvertType(cctPDF);
        const QString Card = P.GetContactTemplate();
        const QString Page = P.GetContactTextTemplate();
        const QString Unreadable = UnreadableAttachmentText(QStringLiteral("a.png"), QStringLiteral("CRC"));
        if (!German) {
            for (const char* T : {">Full name:<", ">Company:<", ">E-mail:<", ">Notes<", "<title>Contact</title>"})
                EXPECT_TRUE(Card.contains(QLatin1String(T))) << T;
            EXPECT_TRUE(Page.startsWith(QStringLiteral("Full name: [FULL_NAME]")));
            EXPECT_EQ(Unreadable, QStringLiteral("Attachment \"a.png\" can not be read: CRC"));
            continue;
        }
        for (const char* T : {">Vollständiger Name:<", ">Firma:<", ">E-Mail:<", ">Notizen<", "<title>Kontakt</title>",
                              ">Telefonnummern<", "\"contact-comment\">Arbeit<"})
            EXPECT_TRUE(Card.contains(QString::fromUtf8(T))) << T;
        for (const char* T : {"Full name", "Company:", "Notes<", "E-mail:"}) EXPECT_FALSE(Card.contains(QLatin1String(T))) << T;
        // Macros and markup stay as they were.
        EXPECT_TRUE(Card.contains(QStringLiteral("<div class=\"contact-field\">[Full_name]</div>")));
        EXPECT_TRUE(Page.startsWith(QStringLiteral("Vollständiger Name: [FULL_NAME]\r\nVorname: [FIRST_NAME]")))
            << Page.toStdString();
        EXPECT_TRUE(Page.contains(QStringLiteral("\nNotizen:\r\n[NOTES_TXT]"))) << Page.toStdString();
        EXPECT_EQ(Unreadable, QStringLiteral("Die Anlage \"a.png\" kann nicht gelesen werden: CRC"));
    }
}

// A run in German tells an attachment whose stored checksum is wrong, and one
// the archive holds no data of, in German in its log; the damaged item is
// named as the archive holds it.
TEST_F(GermanWindowTest, AttachmentsThatCanNotBeReadAreToldInGermanInTheLog)
{
    const auto English = qScopeGuard([] { UseLanguage(QStringLiteral("en")); });
    ASSERT_TRUE(UseLanguage(QStringLiteral("de")));
    QTemporaryDir Out;
    const QString Log = Out.filePath(QStringLiteral("run.log"));
    QString Error;
    ASSERT_TRUE(RunCommandLine(JoinCommandLine({QStringLiteral("wendlore"), QStringLiteral("root"), Out.filePath(QStringLiteral("eml/")),
                                                QStringLiteral("-olm"), QStringLiteral(WENDLORE_OLM_FIXTURES "/unreadable.olm"),
                                                QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), Log}),
                               Error))
        << Error.toStdString();
    QFile F(Log);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    const QRegularExpression Damaged(QStringLiteral("Die Anlage \"chart.png\" kann nicht gelesen werden: ([^\r\n]*)"));
    const QString Reason = Damaged.match(Text).captured(1);
    ASSERT_FALSE(Reason.isEmpty()) << Text.toStdString();
    EXPECT_TRUE(Reason.contains(QStringLiteral("Prüfsumme"))) << Reason.toStdString();
    EXPECT_TRUE(Reason.contains(QStringLiteral("/com.microsoft.__Attachments/chart.png"))) << Reason.toStdString();
    EXPECT_FALSE(Reason.contains(QLatin1Char('\\'))) << Reason.toStdString();
    EXPECT_FALSE(Reason.contains(QStringLiteral("mismatch"))) << Reason.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Die Anlage \"gone.bin\" hat keine Daten in der Quelle; sie wird leer geschrieben")))
        << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("has no data"))) << Text.toStdString();
}

// What a run shows in German: the page header of the program's own options
// and the kind word of the log's errors; the log file keeps its English word.
TEST_F(GermanWindowTest, PageHeaderAndTheLogsErrorsReadGerman)
{
    ASSERT_TRUE(UseLanguage(QStringLiteral("de")));
    TMailProperties Options;
    TCommentProperties& Header = Options.Title()->Header();
    EXPECT_EQ(Header.Text(), QStringLiteral("Page [page]")) << "the saved text stays the program's own";
    Header.Numeration()->NextPage(1);
    EXPECT_EQ(Header.Caption(1, 1, QString()), QStringLiteral("Seite 1"));
    Header.SetText(QStringLiteral("Page [page] of [pages]"));
    EXPECT_EQ(Header.Caption(1, 2, QString()), QStringLiteral("Page 1 of 2"))
        << "a text of the user's own stays as written";

    const QString Line = QStringLiteral("error\t1.1.2024 10:00:00\t\"a.eml\"\t\"operation cancelled\"");
    const QString Html = MailErrorsHTML(ReadMailErrors({Line}));
    const QString Shown = QTextDocumentFragment::fromHtml(Html).toPlainText();
    EXPECT_TRUE(Shown.startsWith(QStringLiteral("Fehler")) && Shown.contains(QStringLiteral("1.1.2024"))) << Shown.toStdString();
    EXPECT_FALSE(Shown.contains(QStringLiteral("error")));
}
