/*
 * Builds a modal dialog from a record of texts, runs it and writes the user's input back into the
 * same record. Execute fills in missing texts, lays out the form and gives each button a number,
 * which the click handler stores before it closes the form. A countdown may be attached to one
 * button just before the form runs; it clicks that button as a user would, so both ways take the
 * same path to the answer. The form class decides what Escape and a request to close the window
 * may do.
 */
#include "ui/Dialogs/xTaskDialog.h"

#include "Converter/Core/cmTranslate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

TTaskDialogIcon MessageTypeIcon(TMsgDlgType Type)
{
    switch (Type) {
    case mtWarning: return tiWarning;
    case mtError: return tiError;
    case mtInformation: return tiInformation;
    case mtConfirmation: return tiQuestion;
    default: return tiBlank;
    }
}

// Pictures come from the current application style. tiBlank and tiNotUsed give a null icon, which
// Execute tests for so that it adds no empty picture label.
QIcon TaskDialogIconImage(TTaskDialogIcon Icon)
{
    QStyle* S = QApplication::style();
    switch (Icon) {
    case tiWarning: return S->standardIcon(QStyle::SP_MessageBoxWarning);
    case tiQuestion: return S->standardIcon(QStyle::SP_MessageBoxQuestion);
    case tiError: return S->standardIcon(QStyle::SP_MessageBoxCritical);
    case tiInformation: return S->standardIcon(QStyle::SP_MessageBoxInformation);
    case tiShield: return S->standardIcon(QStyle::SP_VistaShield);
    default: return QIcon();
    }
}

// Seconds and StartMs are read when a TButtonTimer is made, TickMs again at each tick, so a change
// takes full effect only on countdowns made after it.
TCountdownTiming& CountdownTiming()
{
    static TCountdownTiming T;
    return T;
}

// ---- Countdown --------------------------------------------------------------

TButtonTimer::TButtonTimer(QAbstractButton* Button)
    : QObject(Button), FButton(Button), FSrcButtonCaption(Button->text()), FLeft(CountdownTiming().Seconds)
{
    setObjectName(QStringLiteral("CloseTimer"));
    // The timer object is the context of the call, so a pending tick is dropped when the button,
    // its parent, is destroyed.
    QTimer::singleShot(CountdownTiming().StartMs, this, [this] { Tick(); });
}

TButtonTimer* TButtonTimer::Find(const QAbstractButton* Button)
{
    return Button ? Button->findChild<TButtonTimer*>(QStringLiteral("CloseTimer"), Qt::FindDirectChildrenOnly) : nullptr;
}

// With the default timing the first tick comes at 15 s and shows 59, the sixtieth at 74 s shows 0,
// and the next at 75 s clicks. If Seconds is 0, the first tick clicks and no number is shown.
void TButtonTimer::Tick()
{
    if (!FButton || FFired) return;
    if (FLeft <= 0) {
        // Set before the click, because the click runs the button's handlers before it returns and
        // they may already ask Fired.
        FFired = true;
        FButton->click();
        return;
    }
    --FLeft;
    FButton->setText(FSrcButtonCaption + QStringLiteral(" (") + QString::number(FLeft) + QLatin1Char(')'));
    QTimer::singleShot(CountdownTiming().TickMs, this, [this] { Tick(); });
}

// ---- The dialog ---------------------------------------------------------------

namespace {

struct TCommonButtonInfo {
    const char* Caption;
    int Result;
};
// Indexed by the ordinal of TCommonButton, so the order must follow that enum: entry 3 is cbCancel
// with result 2. The ampersands belong to the texts passed to Translate and are removed when the
// push button is made.
const TCommonButtonInfo CommonButtonInfo[] = {
    {QT_TRANSLATE_NOOP("default", "OK"), 1},     {QT_TRANSLATE_NOOP("default", "&Yes"), 6},
    {QT_TRANSLATE_NOOP("default", "&No"), 7},     {QT_TRANSLATE_NOOP("default", "Cancel"), 2},
    {QT_TRANSLATE_NOOP("default", "&Retry"), 4},  {QT_TRANSLATE_NOOP("default", "&Close"), 3},
};

QString DefaultInst(TTaskDialogIcon Icon)
{
    switch (Icon) {
    case tiWarning: return N_("Warning");
    case tiQuestion: return N_("Confirm");
    case tiError: return N_("Error");
    case tiInformation:
    case tiShield: return N_("Information");
    default: return QString();
    }
}

// "\n" written as two characters is a line break in every label.
QString LabelText(const QString& S)
{
    QString R = S;
    return R.replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// Splits a text into entries whose index becomes part of a button or radio number. Trailing empty
// lines go, so "A", CR LF, "B", CR LF gives two entries, but an empty line in the middle stays and
// keeps its index. An empty text gives an empty list.
QStringList Lines(const QString& S)
{
    QString T = S;
    T.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList L = T.split(QLatin1Char('\n'));
    while (!L.isEmpty() && L.last().isEmpty()) L.removeLast();
    return L;
}

// Sizes are set in pixels because Execute reads pixelSize() to enlarge the heading, and Qt answers
// -1 for a font sized in points. Arial is the last resort, asked for without checking that it is
// installed.
QFont TaskDialogFont()
{
    const QStringList Families = QFontDatabase::families();
    QFont F;
    if (Families.contains(QStringLiteral("Calibri"))) {
        F.setFamily(QStringLiteral("Calibri"));
        F.setPixelSize(14);
    } else {
        F.setFamily(Families.contains(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma") : QStringLiteral("Arial"));
        F.setPixelSize(13);
    }
    return F;
}

// The window behind TTaskDialog. It is left through a button's click or, when cancellation is
// allowed, by closing the window, which leaves no button number.
class TTaskForm : public QDialog {
public:
    explicit TTaskForm(bool AllowCancel) : FAllowCancel(AllowCancel)
    {
        Qt::WindowFlags Flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (AllowCancel) Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        setWindowFlags(Flags);
    }
    // Set by Execute to button 2, or to OK when that is the sole common button. While it is null,
    // Escape does nothing.
    QAbstractButton* CancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* E) override
    {
        // Escape must not reach QDialog, whose own handling would reject the form even when
        // cancellation is not allowed.
        if (E->key() == Qt::Key_Escape) {
            if (CancelButton) CancelButton->click();
            return;
        }
        QDialog::keyPressEvent(E);
    }
    void closeEvent(QCloseEvent* E) override
    {
        // done() sets the result before the window closes, so a nonzero result means that a button
        // has answered and the close may pass.
        if (FAllowCancel || result() != 0) QDialog::closeEvent(E);
        else E->ignore();
    }

private:
    bool FAllowCancel;
};

} // namespace

// Defaults filled in for Title and Inst stay in the record, so a second call on it shows them
// again. Query and VerifyChecked are both input and output, and are read back however the dialog
// ends, even without a button.
int TTaskDialog::Execute(TCommonButtons aCommonButtons, int aButtonDef, TTaskDialogFlags aFlags,
                         TTaskDialogIcon aDialogIcon, TTaskDialogFooterIcon aFooterIcon, int aRadioDef,
                         int aTimerButtonDef, int aWidth)
{
    // Without any button a dialog that can't be cancelled could not be left, so OK is added and
    // takes the focus unless the caller named another button.
    if (aCommonButtons == 0 && Buttons.isEmpty()) {
        aCommonButtons = CB(cbOK);
        if (aButtonDef == 0) aButtonDef = 1;
    }
    if (Title.isEmpty()) {
        const QWidget* Main = nullptr;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->inherits("QMainWindow")) Main = W;
        Title = Main ? Main->windowTitle() : QApplication::applicationName();
    }
    if (Inst.isEmpty()) Inst = Translate(DefaultInst(aDialogIcon));
    const bool CommandLinks = (aFlags & tdfUseCommandLinks) && !Buttons.isEmpty();

    TTaskForm Form(aFlags & tdfAllowDialogCancellation);
    Form.setObjectName(QStringLiteral("TaskDialog"));
    Form.setFont(TaskDialogFont());
    Form.setWindowTitle(Title);
    const QFontMetrics FM(Form.font());
    int W = aWidth;
    // Without a given width the form is 420 wide, or 480 when the heading or the content needs
    // over 300 pixels on one line or the button text has more than 40 characters.
    if (W <= 0)
        W = FM.horizontalAdvance(Inst) > 300 || FM.horizontalAdvance(Content) > 300 || Buttons.size() > 40 ? 480 : 420;
    Form.setFixedWidth(W);

    auto* Root = new QVBoxLayout(&Form);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);

    // The white top panel: icon, instruction, content, extra information,
    // command links, radio buttons and the query.
    auto* Top = new QWidget(&Form);
    Top->setObjectName(QStringLiteral("TopPanel"));
    Top->setAutoFillBackground(true);
    // Both colours are set, since a dark desktop theme would otherwise put light text on the white
    // panel.
    QPalette Pal = Top->palette();
    Pal.setColor(QPalette::Window, Qt::white);
    Pal.setColor(QPalette::WindowText, Qt::black);
    Top->setPalette(Pal);
    Root->addWidget(Top);
    auto* TopRow = new QHBoxLayout(Top);
    TopRow->setContentsMargins(24, 24, 8, 16);
    TopRow->setSpacing(24);
    const QIcon MainIcon = TaskDialogIconImage(aDialogIcon);
    if (!MainIcon.isNull()) {
        auto* Img = new QLabel(Top);
        Img->setObjectName(QStringLiteral("Image"));
        Img->setPixmap(MainIcon.pixmap(32, 32));
        Img->setAlignment(Qt::AlignTop);
        TopRow->addWidget(Img, 0, Qt::AlignTop);
    }
    auto* Texts = new QVBoxLayout;
    Texts->setSpacing(16);
    TopRow->addLayout(Texts, 1);
    auto AddLabel = [&](const QString& Text, const QString& Name, QWidget* Parent, QBoxLayout* L) {
        auto* Lbl = new QLabel(LabelText(Text), Parent);
        Lbl->setObjectName(Name);
        Lbl->setWordWrap(true);
        Lbl->setTextFormat(Qt::PlainText);
        Lbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
        L->addWidget(Lbl);
        return Lbl;
    };
    if (!Inst.isEmpty()) {
        QLabel* L = AddLabel(Inst, QStringLiteral("lblInst"), Top, Texts);
        QFont F = Form.font();
        F.setPixelSize(F.pixelSize() + 4);
        L->setFont(F);
        L->setStyleSheet(QStringLiteral("color: #0000B0"));
    }
    // Made even when Content is empty, because the copy shortcuts below read from this label.
    QLabel* ContentLabel = AddLabel(Content, QStringLiteral("lblContent"), Top, Texts);
    if (!Info.isEmpty()) AddLabel(Info, QStringLiteral("lblInfo"), Top, Texts);

    int Pressed = 0;
    // The click handlers keep copies of this lambda, which refers to the local Form and Pressed;
    // that works because exec runs inside this method. Pressed stays 0 when the window closes
    // without a button.
    auto Press = [&Form, &Pressed](int Number) {
        Pressed = Number;
        Form.done(Number);
    };
    std::vector<QAbstractButton*> All;

    const QStringList CustomLines = Lines(Buttons);
    if (CommandLinks) {
        auto* Links = new QVBoxLayout;
        Links->setSpacing(2);
        for (int i = 0; i < CustomLines.size(); ++i) {
            const QString Line = CustomLines[i];
            const int Sep = Line.indexOf(QLatin1String("\\n"));
            auto* B = new QCommandLinkButton(Sep < 0 ? Line : Line.left(Sep), Sep < 0 ? QString() : Line.mid(Sep + 2), Top);
            B->setObjectName(QStringLiteral("Button%1").arg(100 + i));
            if (aFlags & tdfUseCommandLinksNoIcon) B->setIcon(QIcon());
            B->setToolTip(B->description());
            QObject::connect(B, &QAbstractButton::clicked, &Form, [Press, i] { Press(100 + i); });
            Links->addWidget(B);
            All.push_back(B);
        }
        Texts->addLayout(Links);
    }
    std::vector<QRadioButton*> RadioButtons;
    const QStringList RadioLines = Lines(Radios);
    if (!RadioLines.isEmpty()) {
        auto* RL = new QVBoxLayout;
        RL->setContentsMargins(16, 0, 0, 0);
        for (int i = 0; i < RadioLines.size(); ++i) {
            const int Sep = RadioLines[i].indexOf(QLatin1String("\\n"));
            auto* R = new QRadioButton(Sep < 0 ? RadioLines[i] : RadioLines[i].left(Sep), Top);
            R->setObjectName(QStringLiteral("Radio%1").arg(200 + i));
            if (Sep >= 0) R->setToolTip(RadioLines[i].mid(Sep + 2));
            // Radio buttons under one parent exclude each other, so checking the wanted one clears
            // the first. With aRadioDef 0 or out of range the first stays checked.
            if (i == 0 || 200 + i == aRadioDef) R->setChecked(true);
            RL->addWidget(R);
            RadioButtons.push_back(R);
        }
        Texts->addLayout(RL);
    }
    QComboBox* Combo = nullptr;
    QLineEdit* Edit = nullptr;
    if (!Selection.isEmpty()) {
        Combo = new QComboBox(Top);
        Combo->setObjectName(QStringLiteral("Selection"));
        Combo->setEditable(aFlags & tdfQuery);
        Combo->addItems(Lines(Selection));
        const int Idx = Combo->findText(Query);
        if (Idx >= 0) Combo->setCurrentIndex(Idx);
        else if (Combo->isEditable()) Combo->setEditText(Query);
        Texts->addWidget(Combo);
    } else if (aFlags & tdfQuery) {
        Edit = new QLineEdit(Query, Top);
        Edit->setObjectName(QStringLiteral("Query"));
        Texts->addWidget(Edit);
    }

    // The button row: the verification box on the left, the buttons on the
    // right (common buttons OK to Close, then the custom buttons).
    QCheckBox* VerifyBox = nullptr;
    QAbstractButton* DefaultButton = nullptr;
    const bool HasRow = aCommonButtons != 0 || !Verify.isEmpty() || (!CustomLines.isEmpty() && !CommandLinks);
    if (HasRow) {
        // Buttons are laid out from the right, the last one first; those
        // that do not fit go to the next row. The verification box takes
        // the room left of the last row, or a row of its own.
        struct TPlanned {
            QString Caption;
            int Number;
        };
        std::vector<TPlanned> Plan;
        for (int b = cbOK; b <= cbClose; ++b)
            if (aCommonButtons & (1u << b))
                Plan.push_back({Translate(QString::fromLatin1(CommonButtonInfo[b].Caption)), CommonButtonInfo[b].Result});
        if (!CommandLinks)
            for (int i = 0; i < CustomLines.size(); ++i) Plan.push_back({CustomLines[i], 100 + i});
        const int Left = 24, Right = 12, Gap = 6;
        std::vector<std::vector<QPushButton*>> Rows(1);
        // Room is the width left in the current row. At width 420 it starts at 384; four buttons
        // of 75, each with a gap of 6, leave 60, so a fifth, needing 81, starts a new row.
        int Room = W - Left - Right;
        for (auto It = Plan.rbegin(); It != Plan.rend(); ++It) {
            auto* B = new QPushButton(QString(It->Caption).remove(QLatin1Char('&')), &Form);
            const int Number = It->Number;
            B->setObjectName(QStringLiteral("Button%1").arg(Number));
            B->setAutoDefault(false);
            B->setFixedWidth(qMax(75, FM.horizontalAdvance(B->text()) + 40));
            QObject::connect(B, &QAbstractButton::clicked, &Form, [Press, Number] { Press(Number); });
            if (B->width() + Gap > Room && !Rows.back().empty()) {
                Rows.emplace_back();
                Room = W - Left - Right;
            }
            Room -= B->width() + Gap;
            // The plan is walked backwards, so inserting at the front restores the reading order
            // within the row.
            Rows.back().insert(Rows.back().begin(), B);
            All.push_back(B);
            if (Number == 1) {
                B->setDefault(true);
                DefaultButton = B;
                if (aCommonButtons == CB(cbOK)) Form.CancelButton = B;
            }
            if (Number == 2) Form.CancelButton = B;
        }
        auto* Bottom = new QWidget(&Form);
        auto* RowsLayout = new QVBoxLayout(Bottom);
        RowsLayout->setContentsMargins(Left, 16, Right, 12);
        RowsLayout->setSpacing(4);
        for (size_t r = 0; r < Rows.size(); ++r) {
            auto* Row = new QHBoxLayout;
            Row->setSpacing(Gap);
            if (r + 1 == Rows.size() && !Verify.isEmpty()) {
                VerifyBox = new QCheckBox(Verify, &Form);
                VerifyBox->setObjectName(QStringLiteral("Verify"));
                VerifyBox->setChecked(VerifyChecked);
                // Room still holds what the last row filled has left. If the box needs more, the
                // buttons' row is added first and the box goes below it.
                if (VerifyBox->sizeHint().width() + 16 <= Room) {
                    Row->addWidget(VerifyBox);
                } else {
                    auto* Own = new QHBoxLayout;
                    Own->addWidget(VerifyBox);
                    Own->addStretch(1);
                    RowsLayout->addLayout(Row);
                    Row->addStretch(1);
                    for (QPushButton* B : Rows[r]) Row->addWidget(B);
                    RowsLayout->addLayout(Own);
                    continue;
                }
            }
            Row->addStretch(1);
            for (QPushButton* B : Rows[r]) Row->addWidget(B);
            RowsLayout->addLayout(Row);
        }
        Root->addWidget(Bottom);
    }
    if (!Footer.isEmpty()) {
        auto* FootRow = new QHBoxLayout;
        FootRow->setContentsMargins(24, 8, 8, 12);
        // The two icon enums agree only from 0 to 4: tfiShield is 5, which as a dialog icon would
        // be tiNotUsed, so it is mapped by name.
        const QIcon FootIcon = TaskDialogIconImage(aFooterIcon == tfiShield ? tiShield : TTaskDialogIcon(aFooterIcon));
        if (!FootIcon.isNull()) {
            auto* Img = new QLabel(&Form);
            Img->setPixmap(FootIcon.pixmap(16, 16));
            FootRow->addWidget(Img, 0, Qt::AlignTop);
        }
        auto* FootTexts = new QVBoxLayout;
        AddLabel(Footer, QStringLiteral("lblFooter"), &Form, FootTexts);
        FootRow->addLayout(FootTexts, 1);
        Root->addLayout(FootRow);
    }

    // Ctrl+C and Ctrl+Insert copy the message.
    for (const QKeySequence& K : {QKeySequence(QKeySequence::Copy), QKeySequence(Qt::CTRL | Qt::Key_Insert)}) {
        auto* S = new QShortcut(K, &Form);
        QObject::connect(S, &QShortcut::activated, &Form,
                         [ContentLabel] { QApplication::clipboard()->setText(ContentLabel->text()); });
    }

    QAbstractButton* Focus = nullptr;
    QAbstractButton* TimerButton = nullptr;
    for (QAbstractButton* B : All) {
        // Object names are "Button" plus the number, so cutting six characters turns "Button101"
        // into 101; the names given above must keep that form.
        const int N = B->objectName().mid(6).toInt();
        if (N == aButtonDef) Focus = B;
        if (aTimerButtonDef > 0 && N == aTimerButtonDef) TimerButton = B;
    }
    if (!Focus) Focus = DefaultButton;
    TButtonTimer* Timer = TimerButton ? new TButtonTimer(TimerButton) : nullptr;
    if (Focus) QTimer::singleShot(0, Focus, [Focus] { Focus->setFocus(); });

    Form.adjustSize();
    const int Res = Form.exec();
    Q_UNUSED(Res);

    if (Combo) {
        SelectionRes = Combo->currentIndex();
        Query = Combo->currentText();
    } else if (Edit) {
        Query = Edit->text();
    }
    if (VerifyBox) VerifyChecked = VerifyBox->isChecked();
    RadioRes = 0;
    for (size_t i = 0; i < RadioButtons.size(); ++i)
        if (RadioButtons[i]->isChecked()) RadioRes = 200 + int(i);
    // The timer is a child of its button, so it must be asked while Form still exists.
    TimerClick = Timer && Timer->Fired();
    return Pressed > 65535 ? 0 : Pressed;
}

// Inst stays empty, so tiError supplies the heading "Error". OK is the only button, so Escape
// presses it; no countdown is set, and the dialog waits for the user.
void ShowErrorDialog(const QString& Text)
{
    TTaskDialog D;
    D.Content = Text;
    D.Execute(CB(cbOK), 1, tdfAllowDialogCancellation, tiError);
}
