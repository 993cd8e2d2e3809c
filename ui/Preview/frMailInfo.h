#pragma once
// The preview pane of the main window: the focused item as a header card
// (avatar, sender, date, subject, recipients, attachment links) above its
// body in three tabs ("HTML", "Text", "Headers"); a contact through
// ShowContact of a descendant; a placeholder when nothing is focused.
//
// The body is outside input: it is shown by TPreviewBrowser of the web
// module (ui/Preview/Web; no scripts, no loads but ours). Pictures of the message's attachments are served from the
// message; web pictures are fetched only after the user clicked "Show
// pictures", by one worker (TImageTask), and handed to the waiting view as
// they arrive.

#include "Common/TObject.h"
#include "Converter/Mail/MailIntf.h"
#include "Platform/HtmlLayout/WebModule.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class TImageTask;
struct TImageTaskRecord;

// The generic preview frame that the main window puts in its info panel.
class TInfoFrame : public QWidget {
    Q_OBJECT

public:
    explicit TInfoFrame(QWidget* Parent = nullptr);
    // A panel the main window may show and fill with the layout toolbar;
    // hidden at first, kept at the frame's top-right corner.
    QWidget* pnToolbar = nullptr;
    // The splitter between the browse list and the preview; set by the main window.
    QSplitter* Splitter = nullptr;

    virtual void FileChanged(const QString& FileName) { FFileName = FileName; }
    virtual void FolderChanged() {}
    // Shows pnToolbar with a new layout toolbar in it; Chosen gets the
    // layout the user picks (0 below, 1 right).
    class TInfoLayoutToolbarFrame* DockLayoutToolbar(const std::function<void(int Layout)>& Chosen);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    QString FFileName;
};

// The small toolbar with which the user puts the preview below or to the
// right of the list; the main window answers LayoutChosen (0 below, 1 right)
// and sets Layout to the layout in force, which shows as the pressed item.
class TInfoLayoutToolbarFrame : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Layout READ Layout WRITE SetLayout)

public:
    explicit TInfoLayoutToolbarFrame(QWidget* Parent = nullptr);
    ~TInfoLayoutToolbarFrame() override;
    class QToolButton* miLayoutBottom = nullptr;
    class QToolButton* miLayoutRight = nullptr;
    int Layout() const;
    void SetLayout(int Value);
    void Translate();

signals:
    void LayoutChosen(int Layout);
};

// The header card: a plain rich-text view whose pictures come from the
// frame's image cache; it loads nothing itself.
class THeaderBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit THeaderBrowser(QWidget* Parent = nullptr);
    std::function<QByteArray(const QString&)> ImageSource;
    QVariant loadResource(int Type, const QUrl& Name) override;

signals:
    // A link was released with the mouse (the right button: its menu was
    // asked for, also from the keyboard); Button tells which.
    void LinkReleased(const QString& Target, Qt::MouseButton Button, const QPoint& GlobalPos);

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
};

class TMailInfoFrame : public TInfoFrame, public IHtmlResourceProvider {
    Q_OBJECT
    // The size of the body and of the text sheets in percent; the main
    // window keeps it in its settings.
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)

public:
    explicit TMailInfoFrame(QWidget* Parent = nullptr);
    ~TMailInfoFrame() override;

    // Ctrl with the wheel anywhere over the preview changes the zoom by one
    // step, within the bounds of the lists' sizes (8 to 24 points against
    // their 10).
    static constexpr int kZoomStep = 10;
    static constexpr int kMinZoom = 80;
    static constexpr int kMaxZoom = 240;
    int Zoom() const { return FZoom; }
    // A value outside the bounds is ignored.
    void SetZoom(int Percent);

    // Shows an item (a message or a contact), or the placeholder for null.
    virtual void Navigate(const IMailMessagePtr& Msg);
    void ClearView();

    // The name under which the avatar picture is kept.
    static QString AvatarName() { return QStringLiteral("internal:vantreck_internal_avatar"); }
    // The initials drawn in the avatar: "~" for an empty name.
    static QString GetInitials(const QString& Name);

    QTabWidget* pgMail = nullptr;
    QWidget* tsHTML = nullptr;
    QWidget* tsText = nullptr;
    QWidget* tsHeaders = nullptr;
    QPlainTextEdit* BodyText = nullptr;
    QPlainTextEdit* HeadersText = nullptr;
    // The browser view of the body (the web module's), or a note saying why
    // there is none.
    QWidget* BodyHTML = nullptr;
    WebModule::TPreview* FPreview = nullptr;
    THeaderBrowser* HeaderHTML = nullptr;
    // The bar offering the message's web pictures, and its button.
    QWidget* pnRemoteImages = nullptr;
    QPushButton* btnShowImages = nullptr;
    QMenu* pmAttach = nullptr;

    const IMailMessagePtr& Msg() const { return FMsg; }
    // Fetches the web pictures of the shown body and shows them.
    void ShowRemoteImages();
    // The attachment picked by the last click on an attachment link.
    void SelectAttach(int Index);
    void miOpenClick();
    void miSaveAttachClick();

    // IHtmlResourceProvider: the pictures and style sheets of the body.
    void LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply) override;

signals:
    // The body view finished loading (Ok false when it could not).
    void BodyLoaded(bool Ok);

protected:
    // Hooks of descendants.
    virtual void BeforeAttachClick() {}
    virtual void ShowContact() {}
    virtual QString GetBodyHTML();
    // Where an attachment is saved; empty to cancel. A save dialog here.
    virtual QString AskSaveFileName(const QString& Proposed);
    // Opens a saved attachment with the desktop's program for it.
    virtual void OpenFile(const QString& FileName);
    // Tells the user what went wrong. A message box here.
    virtual void ShowWarning(const QString& Text);

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void SetContactMode(bool On);
    void ShowNoMail();
    void BuildHeader();
    // What an appointment without a description holds, as the body: its
    // start, end, place, organizer and attendees.
    QString MeetingHTML(class IMeeting& Meeting);
    void DrawAvatar(const QString& Name);
    void StopImageTask();
    // Shows Html in the body view, served from this frame.
    void ShowBody(const QString& Html);

    IMailMessagePtr FMsg;
    IMailAttachPtr FCurrentAttach;
    // The charset a body's meta element names, and the one the message's
    // headers give its HTML part.
    const QRegularExpression FCharsetRegEx;
    const QRegularExpression FMsgCharsetRegEx;
    // Pictures of the shown item by the exact reference the view asked for.
    QMap<QString, QByteArray> FItemImages;

private:
    // Texts of the frame in the interface language (again on "language.change").
    void Retranslate();
    void LanguageChanged(TObject* Sender, const QString& Subject, const QVariant& Data);
    // The wheel over Target and its children (the body's browser view makes
    // its own later) comes to the frame first.
    void WatchWheel(QObject* Target);
    void ApplyZoom();
    int FZoom = 100;
    // The font of the text sheets at 100%.
    QFont FSheetFont;
    QLabel* FRemoteText = nullptr;
    QAction* FSaveAction = nullptr;
    QAction* FOpenAction = nullptr;

    void HeaderLinkReleased(const QString& Target, Qt::MouseButton Button, const QPoint& GlobalPos);
    void ImageBatch(const QList<TImageTaskRecord>& Batch);
    void ImageTaskFinished();
    void QueueImage(const QString& Url);
    void BodyLinkClicked(const QString& Target);

    // Web pictures fetched so far, kept while the frame lives.
    QMap<QString, QByteArray> FWebImages;
    // Requests of web pictures waiting for their download.
    QMultiHash<QString, THtmlResourceReply> FPending;
    bool FRemoteAllowed = false;
    QPointer<TImageTask> FTask;
};
