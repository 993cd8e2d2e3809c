/*
 * Provides the dialogs that conversion tasks ask for by event number, and the message box
 * procedure of the task controller. RegisterGUIObjects hands factories to the GUI object manager;
 * an object made by one gets Execute with the sender and an untyped data pointer, shows its dialog
 * and answers through the return code and, for some events, through fields of that data. The
 * form-based dialogs share a base whose Execute starts the countdown on the close button and then
 * calls ExecuteDialog. Answers the user asked to have remembered are kept outside the dialog
 * objects, for one run at a time.
 */
#include "ui/Dialogs/GUIObjects.h"

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/cmTranslate.h"
#include "ui/Dialogs/cmDialog.h"
#include "ui/Dialogs/xTaskDialog.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>

// ---- Dialog forms -----------------------------------------------------------------

TCustomGUIDialog::TCustomGUIDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("CustomGUIDialog"));
    QFont F = font();
    F.setPixelSize(11 + 2);
    setFont(F);
}

void TCustomGUIDialog::FormCreate()
{
    // The constructors below call this after creating their widgets, so that the translation finds
    // them.
    TranslateForm(this);
}

QPushButton* TCustomGUIDialog::AddResultButton(const QString& Caption, int Result, const QString& Name)
{
    auto* B = new QPushButton(Caption, this);
    B->setObjectName(Name);
    // Without auto-default, Enter goes to the button a form marks as its default and not to
    // whichever result button has the focus.
    B->setAutoDefault(false);
    connect(B, &QPushButton::clicked, this, [this, Result] { done(Result); });
    return B;
}

int TCustomGUIDialog::Execute(TObject* Sender, void* Data)
{
    FInExecute = true;
    // Clears the flag on each way out, an exception from ExecuteDialog included.
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } R{FInExecute};
    // A close button set in a constructor starts counting here, so no time runs off before the
    // dialog is executed. One set while the dialog is executing is started by SetCloseButton.
    if (FCloseButton) StartCloseCountdown();
    return ExecuteDialog(Sender, Data);
}

void TCustomGUIDialog::SetCloseButton(QPushButton* Button)
{
    FCloseButton = Button;
    if (FInExecute && Button) StartCloseCountdown();
}

void TCustomGUIDialog::StartCloseCountdown()
{
    // Both Execute and SetCloseButton can get here for the same button; the lookup keeps it to one
    // timer.
    if (!TButtonTimer::Find(FCloseButton)) new TButtonTimer(FCloseButton);
}

// ---- Event 1 ---------------------------------------------------------------------

int TGUIMessage::Execute(TObject* Sender, void* Data)
{
    const auto* Msg = static_cast<const TGUIMessageData*>(Data);
    if (!Msg) return 1;
    TTaskDialog Dlg;
    Dlg.Content = Translate(Msg->Message);
    const int Answer = Dlg.Execute(CB(cbOK) | CB(cbCancel), 0, tdfAllowDialogCancellation,
                                   MessageTypeIcon(Msg->MessageType), tfiInformation, 200, 1);
    // The task dialog reports OK as 1, which becomes 2 here; Cancel and closing the window give 1,
    // as missing data does.
    return Answer == 1 ? 2 : 1;
}

// ---- Event 4 ---------------------------------------------------------------------

TGUIRenameDialog::TGUIRenameDialog(QWidget* Parent) : TCustomGUIDialog(Parent)
{
    setObjectName(QStringLiteral("GUIRenameDialog"));
    setWindowTitle(N_("Rename file"));
    setMinimumSize(341, 140);
    auto* Root = new QVBoxLayout(this);
    auto* Top = new QHBoxLayout;
    auto* Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    Top->addWidget(Image1, 0, Qt::AlignTop);
    auto* Texts = new QVBoxLayout;
    auto* Label1 = new QLabel(N_("Can not rename file"), this);
    QFont Bold = Label1->font();
    Bold.setBold(true);
    Bold.setPixelSize(16);
    Label1->setFont(Bold);
    Texts->addWidget(Label1);
    lbError = new QLabel(this);
    lbError->setObjectName(QStringLiteral("lbError"));
    // Plain text keeps characters such as < in an error or a file name from being read as markup.
    lbError->setTextFormat(Qt::PlainText);
    lbError->setWordWrap(true);
    lbError->setAlignment(Qt::AlignCenter);
    lbError->setStyleSheet(QStringLiteral("color: red"));
    Texts->addWidget(lbError);
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    Texts->addWidget(edFileName);
    Top->addLayout(Texts, 1);
    Root->addLayout(Top);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    // The numbers given to these buttons come back from exec() and are told apart in
    // ExecuteDialog, so both places must agree.
    QPushButton* bnRetry = AddResultButton(N_("&Retry"), 1, QStringLiteral("bnRetry"));
    bnRetry->setDefault(true);
    Buttons->addWidget(bnRetry);
    Buttons->addWidget(AddResultButton(N_("&Skip"), 5, QStringLiteral("btnSkipAll")));
    Buttons->addWidget(AddResultButton(N_("Skip &All"), 14, QStringLiteral("bnSkip")));
    Buttons->addWidget(AddResultButton(N_("&Cancel"), 2, QStringLiteral("bnCancel")));
    Root->addLayout(Buttons);
    FormCreate();
}

int TGUIRenameDialog::ExecuteDialog(TObject* Sender, void* Data)
{
    auto* D = static_cast<TGUIRenameData*>(Data);
    if (!D) return 1;
    lbError->setText(D->Error);
    edFileName->setText(D->FileName);
    // Retry hands the edited name back and returns 0. Both skip buttons return 2 and differ in
    // SkipAll alone. Cancel, Escape and closing the window return 1 and leave the data as it was.
    switch (exec()) {
    case 1:
        D->FileName = edFileName->text();
        return 0;
    case 5:
    case 14:
        D->SkipAll = result() == 14;
        return 2;
    default: return 1;
    }
}

// ---- Event 10 --------------------------------------------------------------------

namespace {

// Question IDs answered with "do not ask again" during the current run,
// and the controller of that run.
struct TRememberedAnswers {
    // IDs are stored case-folded, so lookups must fold the case too.
    QSet<QString> IDs;
    // A weak pointer, so remembering a run does not keep its controller alive after the run.
    std::weak_ptr<ITaskController> Run;
};
TRememberedAnswers& Remembered()
{
    // One instance for the whole process, because each question may be put by a new dialog object.
    static TRememberedAnswers R;
    return R;
}

// The run a sender belongs to: its converter's task controller.
std::shared_ptr<ITaskController> RunOf(TObject* Sender)
{
    // A sender that is no task, or is null, gives no run. A task without a converter falls back on
    // its own controller.
    auto* Task = dynamic_cast<TCustomTask*>(Sender);
    if (Task && Task->Converter()) return Task->Converter()->Controller();
    return Task ? Task->Controller() : nullptr;
}

} // namespace

int TGUITaskDialog::Execute(TObject* Sender, void* Data)
{
    // The return value is 0 on every path; the user's answer travels in Button, FlagChecked and
    // RadioButton of the data.
    auto* D = static_cast<TGUITaskDialogData*>(Data);
    if (!D || !D->Config) return 0;
    const TTaskDialogConfig& C = *D->Config;
    const QString ID = QString::fromUtf8(D->ID);
    if (!C.VerificationText.isEmpty()) {
        TRememberedAnswers& R = Remembered();
        const std::shared_ptr<ITaskController> Run = RunOf(Sender);
        const std::shared_ptr<ITaskController> Last = R.Run.lock();
        // The memory is emptied when another run asks. A sender without a run empties it as well:
        // two null pointers would compare equal and let answers pass between unrelated questions.
        if (!Run || Run != Last) {
            R.IDs.clear();
            R.Run = Run;
        }
        if (R.IDs.contains(ID.toCaseFolded())) {
            // A remembered question is answered with button 1, the number of OK, without a window;
            // FlagChecked and RadioButton keep the caller's values.
            D->Button = 1;
            return 0;
        }
    }
    TTaskDialog Dlg;
    Dlg.Title = C.WindowTitle;
    Dlg.Inst = C.MainInstruction;
    Dlg.Content = C.Content;
    Dlg.Verify = C.VerificationText;
    Dlg.Info = C.ExpandedInformation;
    Dlg.Footer = C.Footer;
    // Captions go in as one string with a line break after each.
    for (const QString& B : C.CustomButtons) Dlg.Buttons += B + QLatin1Char('\n');
    // Only OK and Cancel are taken over from the common buttons, and only the two flags tested
    // below from the flags; cancelling by closing the window is allowed for every question.
    TCommonButtons Common = 0;
    if (C.CommonButtons & CB(cbOK)) Common |= CB(cbOK);
    if (C.CommonButtons & CB(cbCancel)) Common |= CB(cbCancel);
    TTaskDialogFlags Flags = tdfAllowDialogCancellation;
    if (C.Flags & tdfUseCommandLinks) Flags |= tdfUseCommandLinks;
    if (C.Flags & tdfVerificationFlagChecked) Flags |= tdfVerificationFlagChecked;
    Dlg.VerifyChecked = C.Flags & tdfVerificationFlagChecked;
    D->Button = Dlg.Execute(Common, 0, Flags, MessageTypeIcon(D->MessageType), tfiWarning, 200, 1);
    D->FlagChecked = Dlg.VerifyChecked;
    D->RadioButton = Dlg.RadioRes;
    // A question with an empty ID is never stored, so it is asked each time.
    if (Dlg.VerifyChecked && !ID.isEmpty()) Remembered().IDs.insert(ID.toCaseFolded());
    return 0;
}

// ---- Event 13 --------------------------------------------------------------------

std::vector<TMailErrorEntry> ReadMailErrors(const QStringList& Lines)
{
    // The log writes an error's details (the converter's TAB-indented
    // "Source=" and "Destination=" lines) after its first line, so they are
    // grouped with the error above them; an empty line between them stays
    // inside the entry.
    std::vector<TMailErrorEntry> Result;
    // Take the lines "error<TAB>A", "<TAB>Source=x", an empty one, "<TAB>Destination=y", "info",
    // "<TAB>z". They give one entry with the first line as its error and the two indented lines as
    // its description. "info" ends that entry, and "<TAB>z" is dropped because no error is open.
    bool InError = false;
    QStringList Description;
    auto Close = [&] {
        // InError is set only right after an entry has been added, so back() has an element here.
        if (InError) Result.back().Description = Description.join(QLatin1Char('\n'));
        Description.clear();
        InError = false;
    };
    for (QString Line : Lines) {
        // A line holding just a carriage return must count as empty; otherwise it would end the
        // entry.
        if (Line.endsWith(QLatin1Char('\r'))) Line.chop(1);
        if (Line.isEmpty()) continue;
        if (Line.startsWith(QLatin1Char('\t')) || Line.startsWith(QLatin1Char(' '))) {
            if (InError) Description << Line;
            continue;
        }
        Close();
        // Matches the start of the line in any case, so "ERROR" and "Errors" open an entry too.
        if (Line.startsWith(QLatin1String("error"), Qt::CaseInsensitive)) {
            Result.push_back({Line, QString()});
            InError = true;
        }
    }
    // The last error has no following line to close it, so its description is stored here.
    Close();
    return Result;
}

QString MailErrorsHTML(const std::vector<TMailErrorEntry>& Entries)
{
    auto Html = [](const QString& Text) {
        // Escaping comes first; done after the replacements it would turn the inserted &nbsp; and
        // <br> into visible text.
        QString S = Text.toHtmlEscaped();
        S.replace(QLatin1Char('\t'), QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"));
        return S.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    // The log file keeps its kind word ("error") for the programs that read
    // it; the window says it in the interface language.
    auto Shown = [](const QString& Line) {
        // "error<TAB>No access" becomes the translated word followed by "<TAB>No access"; a line
        // without a tab is shown as the word alone.
        const qsizetype Word = Line.indexOf(QLatin1Char('\t'));
        return Translate(N_("Error")) + (Word < 0 ? QString() : Line.mid(Word));
    };
    QString S;
    for (const TMailErrorEntry& E : Entries)
        S += QStringLiteral("<font color=\"red\" size=\"+1\">") + Html(Shown(E.Error)) + QStringLiteral("</font><br>") +
             Html(E.Description) + QStringLiteral("<p><hr><p>");
    return S;
}

TMailErrorGUIDialog::TMailErrorGUIDialog(QWidget* Parent) : TCustomGUIDialog(Parent)
{
    setObjectName(QStringLiteral("MailErrorGUIDialog"));
    setWindowTitle(N_("Mail errors"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(376, 283);
    auto* Root = new QVBoxLayout(this);
    FView = new QTextBrowser(this);
    FView->setObjectName(QStringLiteral("View"));
    // Log texts come from the archive: show them, never follow what they name.
    FView->setOpenLinks(false);
    FView->setOpenExternalLinks(false);
    // Long paths stay on one line and are reached by scrolling sideways.
    FView->setLineWrapMode(QTextEdit::NoWrap);
    QFont F = FView->font();
    F.setPointSize(10);
    FView->setFont(F);
    Root->addWidget(FView, 1);
    auto* Bottom = new QHBoxLayout;
    Bottom->addStretch(1);
    QPushButton* btnClose = AddResultButton(N_("&Close"), 1, QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    Bottom->addWidget(btnClose);
    Bottom->addStretch(1);
    Root->addLayout(Bottom);
    FormCreate();
    // Execute has not been entered yet, so this only notes the button; the countdown begins with
    // Execute.
    SetCloseButton(btnClose);
}

int TMailErrorGUIDialog::ExecuteDialog(TObject* Sender, void* Data)
{
    const auto* D = static_cast<const TGUIMailError*>(Data);
    if (!D) return 1;
    QFile F(D->LogFileName);
    // A log that can't be opened gives 1 without a window, like missing data. Once the window has
    // been shown the result is 0, however it was closed.
    if (!F.open(QIODevice::ReadOnly | QIODevice::Text)) return 1;
    QTextStream In(&F);
    QStringList Lines;
    while (!In.atEnd()) Lines << In.readLine();
    // Closed before exec(), so the log is not held open while the window waits for the user.
    F.close();
    FView->setHtml(MailErrorsHTML(ReadMailErrors(Lines)));
    exec();
    return 0;
}

// ---- Registration --------------------------------------------------------------

namespace {

// The task controller's questions (overwrite, missing file) as a task
// dialog: buttons with a common form keep it, the others become custom
// buttons in the order given.
int ShowMessageDialog(const QString& Text, TMsgDlgType Type, const std::vector<TMsgDlgBtn>& Buttons,
                      const QStringList& CustomButtons)
{
    struct TMap {
        TMsgDlgBtn Btn;
        int Common;      // TCommonButton, or -1
        int Result;      // TModalResult
        const char* Caption;
    };
    // The captions are only marked for translation here; they are translated when a button is
    // added, in the language then in force.
    static const TMap Map[] = {
        {mbYes, cbYes, mrYes, QT_TRANSLATE_NOOP("default", "&Yes")},
        {mbNo, cbNo, mrNo, QT_TRANSLATE_NOOP("default", "&No")},
        {mbOK, cbOK, mrOk, QT_TRANSLATE_NOOP("default", "OK")},
        {mbCancel, cbCancel, mrCancel, QT_TRANSLATE_NOOP("default", "Cancel")},
        {mbAbort, -1, mrAbort, QT_TRANSLATE_NOOP("default", "&Abort")},
        {mbRetry, cbRetry, mrRetry, QT_TRANSLATE_NOOP("default", "&Retry")},
        {mbIgnore, -1, mrIgnore, QT_TRANSLATE_NOOP("default", "&Ignore")},
        {mbAll, -1, mrAll, QT_TRANSLATE_NOOP("default", "&All")},
        {mbNoToAll, -1, mrNoToAll, QT_TRANSLATE_NOOP("default", "N&o to All")},
        {mbYesToAll, -1, mrYesToAll, QT_TRANSLATE_NOOP("default", "Yes to &All")},
        {mbHelp, -1, mrHelp, QT_TRANSLATE_NOOP("default", "&Help")},
        {mbClose, cbClose, mrClose, QT_TRANSLATE_NOOP("default", "&Close")},
    };
    // The two arrays belong together by index: number 6 from the dialog stands at index 1 and
    // gives mrYes. An entry added to one needs its partner in the other and a larger bound in the
    // loop below.
    static const int CommonResult[] = {mrOk, mrYes, mrNo, mrCancel, mrRetry, mrClose};
    static const int CommonNumber[] = {1, 6, 7, 2, 4, 3};
    TTaskDialog Dlg;
    Dlg.Content = Text;
    TCommonButtons Common = 0;
    std::vector<int> CustomResults;
    // Each custom caption adds one result to CustomResults, so both lists keep the same order.
    // With Yes and All asked for plus the custom button "Auto rename", Yes stays a common button,
    // All is number 100 and "Auto rename" 101, which finds mrAutoRename at index 1.
    for (TMsgDlgBtn B : Buttons)
        for (const TMap& M : Map) {
            if (M.Btn != B) continue;
            if (M.Common >= 0) {
                Common |= 1u << M.Common;
            } else {
                Dlg.Buttons += Translate(QString::fromLatin1(M.Caption)) + QLatin1Char('\n');
                CustomResults.push_back(M.Result);
            }
        }
    for (const QString& C : CustomButtons) {
        Dlg.Buttons += C + QLatin1Char('\n');
        // Custom buttons arrive as captions without a code, so this one is recognized by its
        // translated text; the caller has to pass it in the same language. The others give mrNone.
        CustomResults.push_back(C == Translate(QStringLiteral("Auto rename")) ? mrAutoRename : mrNone);
    }
    const int Pressed = Dlg.Execute(Common, 0, tdfAllowDialogCancellation, MessageTypeIcon(Type), tfiWarning);
    if (Pressed >= 100 && Pressed - 100 < int(CustomResults.size())) return CustomResults[size_t(Pressed - 100)];
    // Closing a question that offers Cancel cancels.
    if (Pressed == 0 && (Common & CB(cbCancel))) return mrCancel;
    // A number not in the table, such as 0 from closing a question without Cancel, ends as mrNone.
    for (int b = 0; b < 6; ++b)
        if (CommonNumber[b] == Pressed) return CommonResult[b];
    return mrNone;
}

// Dialogs need a widget application; a plain command-line run has none and
// then answers as if no dialog were registered.
bool HaveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

template <typename T> TGUIObjectFactory GUIClass()
{
    // The check runs when an object is requested, not at registration, so the factories can be
    // registered before the application object exists.
    return []() -> std::shared_ptr<IGUIObject> { return HaveWidgets() ? std::make_shared<T>() : nullptr; };
}

} // namespace

bool DisplayIsReal()
{
    if (!HaveWidgets()) return false;
    const QString Platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms of Qt run widgets without showing them to a user, so
    // they don't count. Beyond that, an X11 or Wayland display must be named in the environment.
    if (Platform.isEmpty() || Platform == QLatin1String("offscreen") || Platform == QLatin1String("minimal")) return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void RegisterGUIObjects()
{
    TGUIObjectManager& M = GUIObjectManager();
    M.RegisterGUI(guiMessage, GUIClass<TGUIMessage>());
    M.RegisterGUI(guiRename, GUIClass<TGUIRenameDialog>());
    M.RegisterGUI(guiTaskDialog, GUIClass<TGUITaskDialog>());
    M.RegisterGUI(guiMailErrors, GUIClass<TMailErrorGUIDialog>());
    // The controller's questions go through this procedure and not through the object manager, so
    // it needs its own check for widgets; without them the answer is mrNone.
    SetMessageDialogProc([](const QString& Text, TMsgDlgType Type, const std::vector<TMsgDlgBtn>& Buttons,
                            const QStringList& Custom) {
        return HaveWidgets() ? ShowMessageDialog(Text, Type, Buttons, Custom) : int(mrNone);
    });
}
