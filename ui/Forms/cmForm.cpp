#include "ui/Forms/cmForm.h"

#include "Common/StopSignals.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/dmProject.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPointer>
#include <QSpacerItem>
#include <QMenu>
#include <QTextStream>

namespace {

QString PlacementKey(const QWidget* Form, const QString& Key)
{
    QString K = Key;
    if (!K.endsWith(QLatin1Char('\\'))) K += QLatin1Char('\\');
    return K + Form->objectName();
}

// Rejects a modal dialog that shows while a stop signal is in force: a
// question or a dialog opened on the way out (or by a run that is stopping)
// would otherwise wait for an answer nobody gives.
class TStopSignalDialogs : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show && StopSignal() != 0)
            if (auto* D = qobject_cast<QDialog*>(Watched); D && D->isModal())
                // In the next round of the loop: the dialog's own loop, which
                // a reject ends, is not running yet while it shows.
                WhenStopSignal(D, [D] { D->reject(); });
        return false;
    }
};

} // namespace

int TitleFitWidth(const QWidget* Form, int MinimumWidth)
{
    // Title bars draw the title in a bold face on most desktops; the icon
    // and three buttons take about 150 pixels beside it.
    QFont F = QApplication::font();
    F.setBold(true);
    constexpr int kTitleBarRoom = 150;
    return std::max(MinimumWidth, QFontMetrics(F).horizontalAdvance(Form->windowTitle()) + kTitleBarRoom);
}

bool TellOnStopSignal(QMessageBox::Icon Icon, const QString& Text)
{
    if (StopSignal() == 0) return false;
    const TLogInfo Info = Icon == QMessageBox::Critical ? liError : liWarning;
    QTextStream(stderr) << (Icon == QMessageBox::Information ? Text : ConsoleLogLine(Info, QString(), Text)) << Qt::endl;
    return true;
}

void ShowMessageBox(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text)
{
    if (TellOnStopSignal(Icon, Text)) return;
    QPointer<QMessageBox> Box = new QMessageBox(Icon, QApplication::applicationName(), Text, QMessageBox::Ok, Parent);
    // A short text makes a box too narrow for its title: a spacer across
    // the box's grid keeps it as wide as the title needs.
    if (auto* Grid = qobject_cast<QGridLayout*>(Box->layout()))
        Grid->addItem(new QSpacerItem(TitleFitWidth(Box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), Grid->rowCount(),
                      0, 1, Grid->columnCount());
    Box->exec();
    delete Box;
}

void LoadFormPlacement(QWidget* Form, const QRect& DefaultRect, IXMLIni& Ini, bool DefaultMaximized, const QString& Key)
{
    const QString K = PlacementKey(Form, Key);
    if (Ini.OpenKey(K, false)) {
        const TRect Def{DefaultRect.left(), DefaultRect.top(), DefaultRect.width(), DefaultRect.height()};
        // The four fields hold left, top, width and height.
        const TRect R = Ini.ReadRect(QStringLiteral("Rect"), Def);
        if (R.Right > 100 && R.Bottom > 100) Form->setGeometry(R.Left, R.Top, R.Right, R.Bottom);
        if (Ini.ReadBool(QStringLiteral("Maximize"), DefaultMaximized)) Form->setWindowState(Form->windowState() | Qt::WindowMaximized);
    } else {
        Form->setGeometry(DefaultRect);
        if (DefaultMaximized) Form->setWindowState(Form->windowState() | Qt::WindowMaximized);
    }
}

void SaveFormPlacement(QWidget* Form, IXMLIni& Ini, const QString& Key)
{
    if (!Ini.OpenKey(PlacementKey(Form, Key), true)) return;
    Ini.WriteBool(QStringLiteral("Maximize"), false);
    const Qt::WindowStates State = Form->windowState();
    if (State & Qt::WindowMinimized) return;
    if (State & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        Ini.WriteBool(QStringLiteral("Maximize"), true);
        return;
    }
    const QRect G = Form->geometry();
    Ini.WriteRect(QStringLiteral("Rect"), TRect{G.left(), G.top(), G.width(), G.height()});
}

void RejectModalDialogs()
{
    static QPointer<QObject> Watching;
    if (!Watching && qApp) {
        Watching = new TStopSignalDialogs(qApp);
        qApp->installEventFilter(Watching);
    }
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* D = qobject_cast<QDialog*>(W); D && D->isVisible() && D->isModal()) D->reject();
}

QString FontStyleToStr(const QFont& Font)
{
    QString S;
    if (Font.bold()) S += QLatin1Char('B');
    if (Font.italic()) S += QLatin1Char('I');
    if (Font.underline()) S += QLatin1Char('U');
    if (Font.strikeOut()) S += QLatin1Char('S');
    return S;
}

void StrToFontStyle(const QString& Text, QFont& Font)
{
    const QString T = Text.toUpper();
    Font.setBold(T.contains(QLatin1Char('B')));
    Font.setItalic(T.contains(QLatin1Char('I')));
    Font.setUnderline(T.contains(QLatin1Char('U')));
    Font.setStrikeOut(T.contains(QLatin1Char('S')));
}

QAction* CreateMenuItem(QMenu* Parent, const QString& Caption, const QString& Name, const QKeySequence& ShortCut,
                        const std::function<void()>& OnClick)
{
    auto* Item = new QAction(Caption, Parent);
    if (!Name.isEmpty()) Item->setObjectName(Name);
    if (!ShortCut.isEmpty()) Item->setShortcut(ShortCut);
    if (OnClick) QObject::connect(Item, &QAction::triggered, Item, [OnClick] { OnClick(); });
    if (Parent) Parent->addAction(Item);
    return Item;
}

QAction* AddSeparatorItem(QMenu* Parent)
{
    return Parent ? Parent->addSeparator() : nullptr;
}

int IndexOfPngImage(const QStringList& Names, const QString& Name)
{
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TCustomConverterForm::TCustomConverterForm(QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags)
{
    QFont F = font();
    F.setPixelSize(ScaleToScreenDPI(13));
    setFont(F);
}
