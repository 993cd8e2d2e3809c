#include "ui/Preview/frMailInfo.h"

#include "Common/DateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Common/MessageBusIntf.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/MailBodyText.h"
#include "Converter/Mail/MailCodePage.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailTask.h"
#include "Converter/Mail/MeetingIntf.h"
#include "ui/Forms/cmForm.h"
#include "ui/Preview/ImageTask.h"
#include "Platform/Html/HtmlActiveContent.h"
#include "Platform/HtmlLayout/WebModule.h"

#include <QApplication>
#include <algorithm>
#include <QBuffer>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kHeaderMinHeight = 150;

// Below this confidence (0 to 100) of the charset detector a body is left
// as it is: short or plain Latin texts give weak and often wrong guesses.
constexpr int kRedecodeConfidence = 50;

// A body that was read in the legacy 8-bit code page although its bytes are
// in another charset: each character stands for one of its bytes. The bytes
// of its text are given to the charset detector, and the whole body decoded
// again in the charset found. A body with a character the legacy code page
// lacks was not read that way and is left as it is, as is one whose text
// shows no byte above ASCII, or whose charset can't be found.
QString RedecodeBody(const QString& Html)
{
    bool Ok = false;
    const QByteArray TextBytes = MailCodePage::EncodeStrict(HTMLToText(Html).trimmed(), LegacyAnsiCodePage, &Ok);
    if (!Ok || std::all_of(TextBytes.cbegin(), TextBytes.cend(), [](char C) { return uchar(C) < 0x80; })) return Html;
    int Confidence = 0;
    const int CodePage = MailCodePage::DetectText(TextBytes, &Confidence);
    // The legacy code page and its ISO relative decode it as it is.
    if (CodePage == 0 || Confidence < kRedecodeConfidence || CodePage == LegacyAnsiCodePage || CodePage == 28591)
        return Html;
    const QByteArray Bytes = MailCodePage::EncodeStrict(Html, LegacyAnsiCodePage, &Ok);
    if (!Ok) return Html;
    const QString Decoded = MailCodePage::DecodeStrict(Bytes, CodePage, &Ok);
    if (Ok) return Decoded;
    // Damaged UTF-8 is still UTF-8; any other charset that fails keeps the body.
    return CodePage == 65001 ? QString::fromUtf8(Bytes) : Html;
}

QByteArray ReadAll(const std::shared_ptr<QIODevice>& Content)
{
    if (!Content) return {};
    if (!Content->isOpen() && !Content->open(QIODevice::ReadOnly)) return {};
    Content->seek(0);
    return Content->readAll();
}

// The bytes of an attachment; false, with what went wrong in Error, when
// they can't be read (a damaged archive item, or one the archive lists but
// does not hold: no bytes, which are not an empty file's).
bool ReadAttachment(const IMailAttachPtr& Attach, QByteArray& Bytes, QString& Error)
{
    try {
        const std::shared_ptr<QIODevice> Content = Attach->Content();
        if (!Content || (!Content->isOpen() && !Content->open(QIODevice::ReadOnly))) {
            Bytes.clear();
            Error = UnreadableAttachmentText(Attach->FileName(), QStringLiteral("the source holds no data of it"));
            return false;
        }
        Bytes = ReadAll(Content);
        return true;
    } catch (const Exception& E) {
        Bytes.clear();
        Error = UnreadableAttachmentText(Attach->FileName(), E.Message());
        return false;
    }
}

bool IsWebAddress(const QString& Reference)
{
    return Reference.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || Reference.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The first letter of a word: leading characters up to "@" (digits,
// punctuation, blanks) skipped, the next one upper-cased.
QString FirstLetter(const QString& Word)
{
    for (const QChar C : Word)
        if (C.unicode() > 64) return QString(C).toUpper();
    return {};
}

const char* const kHeaderStyle =
    "body { font-family: Calibri, Sans-serif; }\r\n"
    "h1 { font-size: 12pt; font-weight: bold; margin-bottom: 0px; font-family: Calibri, Sans-serif; }\r\n"
    ".caption, .recipient { color: gray; font-family: Calibri, Sans-serif; }\r\n"
    ".from_name { font-size: 14pt; font-weight: bold; margin-top: 8px; margin-bottom: 0px; font-family: Calibri, "
    "Sans-serif; }\r\n"
    ".from_email { color: gray; }\r\n"
    ".sent_date { color: DarkSlateGray; }\r\n"
    ".attach { border-collapse:collapse; }\r\n"
    ".attach a { color: DarkSlateGray; }\r\n"
    ".attach a:hover { color: CornflowerBlue; }\r\n"
    "td.attach { border-right: 1px dotted lightgray; padding-right:8px; padding-left:8px; padding-bottom:4px; "
    "width:50%; font-family: Calibri, Sans-serif; }\r\n"
    ".ex { border: 1px solid navy; background-color: #FFFFCC; }\r\n"
    ".scroller { overflow-x: hidden; }\r\n";

} // namespace

// ---------------------------------------------------------------------------

TInfoFrame::TInfoFrame(QWidget* Parent) : QWidget(Parent)
{
    pnToolbar = new QWidget(this);
    pnToolbar->hide();
}

TInfoLayoutToolbarFrame* TInfoFrame::DockLayoutToolbar(const std::function<void(int Layout)>& Chosen)
{
    auto* Bar = new TInfoLayoutToolbarFrame(pnToolbar);
    auto* L = new QHBoxLayout(pnToolbar);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(Bar);
    connect(Bar, &TInfoLayoutToolbarFrame::LayoutChosen, this, [Chosen](int Layout) { Chosen(Layout); });
    pnToolbar->adjustSize();
    pnToolbar->show();
    pnToolbar->move(width() - pnToolbar->width(), 0);
    pnToolbar->raise();
    return Bar;
}

void TInfoFrame::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    pnToolbar->move(width() - pnToolbar->width(), 0);
    pnToolbar->raise();
}

TInfoLayoutToolbarFrame::TInfoLayoutToolbarFrame(QWidget* Parent) : QWidget(Parent)
{
    auto* L = new QHBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->addStretch();
    auto Make = [this, L](QStyle::StandardPixmap Icon, int Layout) {
        auto* B = new QToolButton(this);
        B->setCheckable(true);
        B->setAutoExclusive(true);
        B->setAutoRaise(true);
        B->setIconSize(QSize(24, 24));
        B->setIcon(style()->standardIcon(Icon));
        connect(B, &QToolButton::clicked, this, [this, Layout] { emit LayoutChosen(Layout); });
        L->addWidget(B);
        return B;
    };
    miLayoutBottom = Make(QStyle::SP_ArrowDown, 0);
    miLayoutRight = Make(QStyle::SP_ArrowRight, 1);
    miLayoutBottom->setChecked(true);
    Translate();
    if (IMessageBusEx* Bus = MessageBus())
        Bus->Subscribe(QStringLiteral("language.change"),
                       TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant&) { Translate(); }));
}

TInfoLayoutToolbarFrame::~TInfoLayoutToolbarFrame()
{
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
}

void TInfoLayoutToolbarFrame::Translate()
{
    miLayoutBottom->setToolTip(::Translate(QStringLiteral("Preview below the list")));
    miLayoutRight->setToolTip(::Translate(QStringLiteral("Preview right of the list")));
}

int TInfoLayoutToolbarFrame::Layout() const
{
    return miLayoutRight->isChecked() ? 1 : 0;
}

void TInfoLayoutToolbarFrame::SetLayout(int Value)
{
    (Value == 1 ? miLayoutRight : miLayoutBottom)->setChecked(true);
}

// ---------------------------------------------------------------------------

THeaderBrowser::THeaderBrowser(QWidget* Parent) : QTextBrowser(Parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QVariant THeaderBrowser::loadResource(int Type, const QUrl& Name)
{
    // Only the frame's own pictures; never a file or the network.
    if (Type == QTextDocument::ImageResource && ImageSource) {
        QImage Image;
        if (Image.loadFromData(ImageSource(Name.toString()))) return Image;
    }
    return {};
}

void THeaderBrowser::mouseReleaseEvent(QMouseEvent* Event)
{
    const QString Target = anchorAt(Event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(Event);
    // The right button's link is the menu's (contextMenuEvent).
    if (!Target.isEmpty() && Event->button() != Qt::RightButton)
        emit LinkReleased(Target, Event->button(), Event->globalPosition().toPoint());
}

void THeaderBrowser::contextMenuEvent(QContextMenuEvent* Event)
{
    // Over a link the frame's menu of that link, in place of the text's own.
    const QString Target = anchorAt(Event->pos());
    if (Target.isEmpty()) {
        QTextBrowser::contextMenuEvent(Event);
        return;
    }
    Event->accept();
    emit LinkReleased(Target, Qt::RightButton, Event->globalPos());
}

// ---------------------------------------------------------------------------

TMailInfoFrame::TMailInfoFrame(QWidget* Parent)
    : TInfoFrame(Parent),
      FCharsetRegEx(QStringLiteral(R"re(<meta(?!\s*(?:name|value)\s*=)[^>]*?charset\s*=[\s"']*([^\s"'/>]*))re"),
                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption),
      FMsgCharsetRegEx(QStringLiteral(R"re(Content-type: text/html.*charset="(.*?)")re"),
                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption)
{
    QFont F = font();
    F.setFamily(QStringLiteral("Calibri"));
    setFont(F);

    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);

    HeaderHTML = new THeaderBrowser(this);
    HeaderHTML->setFixedHeight(kHeaderMinHeight);
    HeaderHTML->ImageSource = [this](const QString& Name) { return FItemImages.value(Name); };
    connect(HeaderHTML, &THeaderBrowser::LinkReleased, this, &TMailInfoFrame::HeaderLinkReleased);
    L->addWidget(HeaderHTML);

    pnRemoteImages = new QWidget(this);
    pnRemoteImages->setAutoFillBackground(true);
    QPalette P = pnRemoteImages->palette();
    P.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xCC));
    pnRemoteImages->setPalette(P);
    auto* RL = new QHBoxLayout(pnRemoteImages);
    RL->setContentsMargins(8, 4, 8, 4);
    FRemoteText = new QLabel(pnRemoteImages);
    RL->addWidget(FRemoteText, 1);
    btnShowImages = new QPushButton(pnRemoteImages);
    connect(btnShowImages, &QPushButton::clicked, this, &TMailInfoFrame::ShowRemoteImages);
    RL->addWidget(btnShowImages);
    pnRemoteImages->hide();
    L->addWidget(pnRemoteImages);

    pgMail = new QTabWidget(this);
    tsHTML = new QWidget(pgMail);
    auto* HL = new QVBoxLayout(tsHTML);
    HL->setContentsMargins(0, 0, 0, 0);
    // The browser view is the web module's, loaded with the first preview.
    try {
        FPreview = WebModule::Get().Preview;
        BodyHTML = FPreview->New(
            tsHTML, [this](const QString& Target) { BodyLinkClicked(Target); }, [this](bool Ok) { BodyLoaded(Ok); });
    } catch (const EHtmlLayoutError& E) {
        BodyHTML = new QLabel(E.Message(), tsHTML);
    }
    HL->addWidget(BodyHTML);

    auto Memo = [this](QWidget*& Sheet) {
        Sheet = new QWidget(pgMail);
        auto* ML = new QVBoxLayout(Sheet);
        ML->setContentsMargins(0, 0, 0, 0);
        auto* E = new QPlainTextEdit(Sheet);
        E->setReadOnly(true);
        ML->addWidget(E);
        return E;
    };
    BodyText = Memo(tsText);
    HeadersText = Memo(tsHeaders);
    HeadersText->setLineWrapMode(QPlainTextEdit::NoWrap);
    FSheetFont = BodyText->font();
    pgMail->addTab(tsHTML, QString());
    pgMail->addTab(tsText, QString());
    pgMail->addTab(tsHeaders, QString());
    L->addWidget(pgMail, 1);

    pmAttach = new QMenu(this);
    FSaveAction = pmAttach->addAction(QString(), this, &TMailInfoFrame::miSaveAttachClick);
    FOpenAction = pmAttach->addAction(QString(), this, &TMailInfoFrame::miOpenClick);

    // The views zoom themselves with Ctrl and the wheel, without bounds and
    // each on its own: the frame's zoom takes their place.
    for (QObject* W : {static_cast<QObject*>(BodyHTML), static_cast<QObject*>(BodyText->viewport()),
                       static_cast<QObject*>(HeadersText->viewport()), static_cast<QObject*>(HeaderHTML->viewport())})
        WatchWheel(W);
    // A new document starts at the frame's zoom.
    connect(this, &TMailInfoFrame::BodyLoaded, this, [this] { ApplyZoom(); });

    pnToolbar->raise();
    Retranslate();
    if (IMessageBusEx* Bus = MessageBus())
        Bus->Subscribe(QStringLiteral("language.change"), TMessageBusClientEvent(this, &TMailInfoFrame::LanguageChanged));
    ClearView();
}

void TMailInfoFrame::WatchWheel(QObject* Target)
{
    Target->installEventFilter(this);
    for (QObject* Child : Target->children())
        if (Child->isWidgetType()) WatchWheel(Child);
}

bool TMailInfoFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ChildAdded) {
        if (QObject* Child = static_cast<QChildEvent*>(Event)->child(); Child && Child->isWidgetType()) WatchWheel(Child);
    } else if (Event->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(Event)->modifiers() & Qt::ControlModifier)) {
        const int Delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
        if (Delta != 0) SetZoom(std::clamp(FZoom + (Delta > 0 ? kZoomStep : -kZoomStep), kMinZoom, kMaxZoom));
        return true;
    }
    return TInfoFrame::eventFilter(Watched, Event);
}

void TMailInfoFrame::SetZoom(int Percent)
{
    if (Percent < kMinZoom || Percent > kMaxZoom || Percent == FZoom) return;
    FZoom = Percent;
    ApplyZoom();
}

void TMailInfoFrame::ApplyZoom()
{
    if (BodyHTML->metaObject()->indexOfProperty("zoomFactor") >= 0) BodyHTML->setProperty("zoomFactor", FZoom / 100.0);
    QFont F = FSheetFont;
    if (F.pointSizeF() > 0) F.setPointSizeF(F.pointSizeF() * FZoom / 100.0);
    else F.setPixelSize(std::max(1, F.pixelSize() * FZoom / 100));
    for (QPlainTextEdit* E : {BodyText, HeadersText}) E->setFont(F);
}

void TMailInfoFrame::Retranslate()
{
    FRemoteText->setText(Translate(QStringLiteral("Pictures from the web are not shown.")));
    btnShowImages->setText(Translate(QStringLiteral("Show pictures")));
    pgMail->setTabText(0, Translate(QStringLiteral("HTML")));
    pgMail->setTabText(1, Translate(QStringLiteral("Text")));
    pgMail->setTabText(2, Translate(QStringLiteral("Headers")));
    FSaveAction->setText(Translate(QStringLiteral("Save")));
    FOpenAction->setText(Translate(QStringLiteral("Open")));
}

void TMailInfoFrame::LanguageChanged(TObject*, const QString&, const QVariant&)
{
    Retranslate();
    // The card and the placeholder carry texts too.
    if (FMsg && !std::dynamic_pointer_cast<IContact>(FMsg)) BuildHeader();
    else if (!FMsg) ShowNoMail();
}

TMailInfoFrame::~TMailInfoFrame()
{
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
    StopImageTask();
    // The view may still ask while it goes; nothing is served any more.
    if (FPreview) FPreview->Clear(BodyHTML);
}

void TMailInfoFrame::ClearView()
{
    for (const THtmlResourceReply& R : std::as_const(FPending)) R(QByteArray());
    FPending.clear();
    FRemoteAllowed = false;
    FItemImages.clear();
    pnRemoteImages->hide();
    if (FPreview) FPreview->Clear(BodyHTML);
    HeaderHTML->clear();
    BodyText->clear();
    HeadersText->clear();
}

void TMailInfoFrame::Navigate(const IMailMessagePtr& Msg)
{
    StopImageTask();
    QPointer<QWidget> Focus = QApplication::focusWidget();
    FMsg = Msg;
    ClearView();
    if (!Msg) {
        ShowNoMail();
    } else if (std::dynamic_pointer_cast<IContact>(Msg)) {
        SetContactMode(true);
        ShowContact();
    } else {
        SetContactMode(false);
        for (QWidget* W : {tsHTML, tsText, tsHeaders}) pgMail->setTabEnabled(pgMail->indexOf(W), true);
        const bool HasHtml = !Msg->Body(mbtHTML).isEmpty();
        const QString Text = MailTextBody(*Msg);
        try {
            if (HasHtml) ShowBody(GetBodyHTML());
            // An appointment without a description shows what it holds, as
            // its documents do.
            else if (auto* Meeting = dynamic_cast<IMeeting*>(Msg.get()); Meeting && Text.isEmpty())
                ShowBody(MeetingHTML(*Meeting));
        } catch (const std::exception&) {
            ClearView();
            ShowNoMail();
            return;
        }
        if (!Text.isEmpty()) BodyText->setPlainText(Text);
        else pgMail->setTabEnabled(pgMail->indexOf(tsText), false);
        const QString Headers = Msg->Headers();
        if (!Headers.isEmpty()) HeadersText->setPlainText(Headers);
        else pgMail->setTabEnabled(pgMail->indexOf(tsHeaders), false);
        // The first sheet that has something to show; the body's when none
        // has (an item without a body or headers: its card says it all).
        QWidget* Sheet = HasHtml ? tsHTML : !Text.isEmpty() ? tsText : !Headers.isEmpty() ? tsHeaders : tsHTML;
        pgMail->setCurrentWidget(Sheet);
        BuildHeader();
    }
    // The web view takes the focus when it loads; the list keeps it.
    if (Focus) Focus->setFocus();
}

QString TMailInfoFrame::GetBodyHTML()
{
    // The readers hand bodies over decoded; the view is served UTF-8 with a
    // byte-order mark, which no meta element of the body overrides.
    if (!FMsg) return QString();
    const QString Html = FMsg->Body(mbtHTML);
    // A body that names its charset, or whose message says UTF-8, was
    // decoded by it; any other may have been read in the wrong one.
    if (FCharsetRegEx.match(Html).hasMatch()) return Html;
    if (FMsgCharsetRegEx.match(FMsg->Headers()).captured(1).toLower() == QLatin1String("utf-8")) return Html;
    return RedecodeBody(Html);
}

void TMailInfoFrame::ShowBody(const QString& Html)
{
    if (FPreview) FPreview->Show(BodyHTML, Html, this);
}

void TMailInfoFrame::SetContactMode(bool On)
{
    pgMail->tabBar()->setVisible(!On);
    HeaderHTML->setVisible(!On);
    if (On) pgMail->setCurrentIndex(0);
}

void TMailInfoFrame::ShowNoMail()
{
    for (QWidget* W : {tsHTML, tsText, tsHeaders}) pgMail->setTabEnabled(pgMail->indexOf(W), false);
    pgMail->setCurrentIndex(0);
    HeaderHTML->setVisible(true);
    pgMail->tabBar()->setVisible(true);
    HeaderHTML->setHtml(QStringLiteral("<font face=Tahoma color=lightgray size=22>&lt;")
                        + HTMLEncode(Translate(QStringLiteral("No mail to show")), false) + QStringLiteral("&gt;"));
    HeaderHTML->setFixedHeight(kHeaderMinHeight);
}

QString TMailInfoFrame::GetInitials(const QString& Name)
{
    const QString N = Name.trimmed();
    if (N.isEmpty()) return QStringLiteral("~");
    static const QRegularExpression Delimiters(QStringLiteral("[ ,\\-]+"));
    const QStringList Words = N.split(Delimiters, Qt::SkipEmptyParts);
    QString Result;
    int First = 0;
    for (; First < Words.size(); ++First) {
        Result = FirstLetter(Words[First]);
        if (!Result.isEmpty()) break;
    }
    for (int i = Words.size() - 1; i > First; --i) {
        const QString L = FirstLetter(Words[i]);
        if (!L.isEmpty()) return Result + L;
    }
    return Result;
}

void TMailInfoFrame::DrawAvatar(const QString& Name)
{
    QImage Image(48, 48, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        QPainter P(&Image);
        P.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(91, 194, 229));
        P.drawEllipse(QRectF(0, 0, 48, 48));
        QFont F(QStringLiteral("Calibri"));
        F.setPixelSize(27); // 20 points on a 96 dpi screen
        P.setFont(F);
        P.setPen(Qt::white);
        P.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter | Qt::TextSingleLine, GetInitials(Name));
    }
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    Image.save(&B, "PNG");
    FItemImages.insert(AvatarName(), B.data());
}

QString TMailInfoFrame::MeetingHTML(IMeeting& Meeting)
{
    QString H = QStringLiteral("<html><head><meta charset=\"utf-8\"><style>body { font-family: Calibri, Sans-serif; }"
                               " td { vertical-align: top; padding: 2px 12px 2px 0; } td.caption { color: gray; }"
                               "</style></head><body><table>");
    const auto Row = [&H](const char* Caption, const QString& Html) {
        if (Html.isEmpty()) return;
        H += QStringLiteral("<tr><td class=\"caption\">") + HTMLEncode(Translate(QLatin1String(Caption)), false)
             + QStringLiteral(":</td><td>") + Html + QStringLiteral("</td></tr>");
    };
    const auto Date = [](TDateTime D) {
        return D == 0 ? QString() : TMacro::FormatDateTime(QStringLiteral("c"), D, TFormatSettings::User());
    };
    Row("Start Time", HTMLEncode(Date(Meeting.AppoitmentStart()), false));
    Row("End Time", HTMLEncode(Date(Meeting.AppoitmentEnd()), false));
    Row("Location", HTMLEncode(Meeting.Location(), false));
    const IMailRecipientPtr Organizer = FMsg->Sender();
    Row("Organizer", HTMLEncode(Organizer ? Organizer->Caption() : QString(), false));
    QStringList Attendees;
    if (const IMailRecipientListPtr To = FMsg->Recipients(mrtTo))
        for (int i = 0; i < To->Count(); ++i)
            if (const IMailRecipientPtr R = To->GetRecipient(i)) Attendees << HTMLEncode(R->Caption(), false);
    Row("Attendees", Attendees.join(QStringLiteral("<br>")));
    return H + QStringLiteral("</table></body></html>");
}

void TMailInfoFrame::BuildHeader()
{
    if (!FMsg) return;
    QString H;
    H += QStringLiteral("<head><style type=\"text/css\">") + QLatin1String(kHeaderStyle) + QStringLiteral("</style></head>");
    auto* Meeting = dynamic_cast<IMeeting*>(FMsg.get());
    const IMailRecipientPtr Sender = FMsg->Sender();
    const QString SenderName = Sender ? Sender->Name() : QString();
    const QString Display = SenderName.isEmpty() && Sender ? Sender->Caption() : SenderName;
    // An appointment without an organizer has no one to picture.
    if (Meeting && Display.trimmed().isEmpty()) {
        H += QStringLiteral("<table>");
    } else {
        H += QStringLiteral("<table><tr><td rowspan=3 valign=top><img style=\"margin-right:16px\" src=\"") + AvatarName()
             + QStringLiteral("\" /></td>");
        DrawAvatar(Display);
        H += QStringLiteral("<td class=\"from_name\">") + HTMLEncode(Display, false) + QStringLiteral("</td></tr>");
        H += QStringLiteral("<tr><td class=\"from_email\">");
        if (!SenderName.isEmpty()) H += HTMLEncode(Sender->EMail(), false);
        H += QStringLiteral("</td></tr>");
    }
    // An appointment is dated by its time, from start to end; a message by
    // its sending date.
    const TDateTime Date = MessageDate(*FMsg);
    QString DateText;
    if (Meeting) DateText = HTMLEncode(FormatMeetingTime(Meeting->AppoitmentStart(), Meeting->AppoitmentEnd(), TFormatSettings::User()), false);
    else if (Date != 0) DateText = TMacro::FormatDateTime(QStringLiteral("c"), Date, TFormatSettings::User());
    H += QStringLiteral("<tr><td class=\"sent_date\">") + DateText + QStringLiteral("</td></tr></table>");
    H += QStringLiteral("<h1>") + HTMLEncode(FMsg->Subject(), false) + QStringLiteral("</h1>");
    H += QStringLiteral("<table>");
    if (Meeting && !Meeting->Location().isEmpty())
        H += QStringLiteral("<tr><td class=\"caption\">") + HTMLEncode(Translate(QStringLiteral("Location")), false)
             + QStringLiteral(": </td><td class=\"recipient\">") + HTMLEncode(Meeting->Location(), false)
             + QStringLiteral("</td></tr>");
    // A message's recipients, also none; an appointment's attendees when it has some.
    const IMailRecipientListPtr To = FMsg->Recipients(mrtTo);
    if (!Meeting || (To && To->Count() > 0)) {
        H += QStringLiteral("<tr><td class=\"caption\">") + HTMLEncode(Translate(QStringLiteral("To:")), false)
             + QStringLiteral(" </td><td class=\"recipient\">");
        if (To)
            for (int i = 0; i < To->Count(); ++i)
                if (const IMailRecipientPtr R = To->GetRecipient(i)) H += HTMLEncode(R->Caption(), false) + QStringLiteral("<br/>");
        H += QStringLiteral("</td></tr>");
    }
    H += QStringLiteral("</table>");
    const IMailAttachListPtr Attaches = FMsg->Attaches();
    if (Attaches && Attaches->Count() > 0) {
        H += QStringLiteral("<hr style=\"border-top: 1px dotted lightgray;border-bottom: none\"/>");
        H += QStringLiteral("<table class=\"attach\" width=\"100%\">");
        for (int i = 0; i < Attaches->Count(); ++i) {
            const IMailAttachPtr A = Attaches->GetAttach(i);
            if (i % 2 == 0) H += QStringLiteral("<tr>");
            H += QStringLiteral("<td class=\"attach\"><a href=") + QString::number(i) + QLatin1Char('>')
                 + HTMLEncode(A ? A->FileName() : QString(), false) + QStringLiteral("</a></td>");
            if (i % 2 == 1) H += QStringLiteral("</tr>");
        }
        H += QStringLiteral("</table>");
    }
    HeaderHTML->setHtml(H);
    HeaderHTML->document()->setTextWidth(HeaderHTML->viewport()->width() > 0 ? HeaderHTML->viewport()->width() : width());
    HeaderHTML->setFixedHeight(qMax(qRound(HeaderHTML->document()->size().height()) + 24, 48));
}

// ---------------------------------------------------------------------------
// Pictures of the body

void TMailInfoFrame::LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply)
{
    if (FItemImages.contains(Reference)) {
        Reply(FItemImages.value(Reference));
        return;
    }
    if (IsWebAddress(Reference)) {
        if (FWebImages.contains(Reference)) {
            Reply(FWebImages.value(Reference));
        } else if (FRemoteAllowed) {
            FPending.insert(Reference, Reply);
            QueueImage(Reference);
        } else {
            // Nothing reaches the network before the user asks.
            pnRemoteImages->show();
            Reply(QByteArray());
        }
        return;
    }
    if (FMsg && !std::dynamic_pointer_cast<IContact>(FMsg))
        if (const IMailAttachListPtr Attaches = FMsg->Attaches())
            for (int i = 0; i < Attaches->Count(); ++i) {
                const IMailAttachPtr A = Attaches->GetAttach(i);
                if (A && MatchAttachReference(Reference, A)) {
                    // One that can't be read shows as a missing picture.
                    QByteArray Bytes;
                    QString Error;
                    ReadAttachment(A, Bytes, Error);
                    FItemImages.insert(Reference, Bytes);
                }
            }
    Reply(FItemImages.value(Reference));
}

void TMailInfoFrame::ShowRemoteImages()
{
    if (!FMsg || FRemoteAllowed) return;
    FRemoteAllowed = true;
    pnRemoteImages->hide();
    // The body again: its web pictures now wait for their downloads.
    ShowBody(GetBodyHTML());
}

void TMailInfoFrame::QueueImage(const QString& Url)
{
    if (!FTask) {
        FTask = new TImageTask(this);
        connect(FTask, &TImageTask::BatchReady, this, &TMailInfoFrame::ImageBatch);
        connect(FTask, &QThread::finished, this, &TMailInfoFrame::ImageTaskFinished);
    }
    FTask->Enqueue(Url);
    if (!FTask->isRunning()) FTask->start();
}

void TMailInfoFrame::ImageBatch(const QList<TImageTaskRecord>& Batch)
{
    for (const TImageTaskRecord& R : Batch) {
        if (!R.Data.isEmpty()) FWebImages.insert(R.Src, R.Data);
        const QList<THtmlResourceReply> Replies = FPending.values(R.Src);
        FPending.remove(R.Src);
        for (const THtmlResourceReply& Reply : Replies) Reply(R.Data);
    }
}

void TMailInfoFrame::ImageTaskFinished()
{
    // An address queued while the worker was ending is fetched by a new run.
    if (FTask && !FTask->QueueEmpty()) FTask->start();
}

void TMailInfoFrame::StopImageTask()
{
    if (!FTask) return;
    TImageTask* T = FTask;
    FTask = nullptr;
    T->disconnect(this);
    T->requestInterruption();
    if (T->wait(500)) {
        delete T;
    } else {
        // Still inside a download: it ends by itself and goes then.
        T->setParent(nullptr);
        connect(T, &QThread::finished, T, &QObject::deleteLater);
    }
}

void TMailInfoFrame::BodyLinkClicked(const QString& Target)
{
    // A link of a message opens in the user's programs only when it is a
    // web or mail address; a relative or local target would name a file here.
    if (const QString Url = SafeLinkUrl(Target); !Url.isEmpty()) OpenURL(Url, QString());
}

// ---------------------------------------------------------------------------
// Attachments

void TMailInfoFrame::HeaderLinkReleased(const QString& Target, Qt::MouseButton Button, const QPoint& GlobalPos)
{
    bool Ok = false;
    const int Index = Target.toInt(&Ok);
    if (!Ok) return;
    BeforeAttachClick();
    SelectAttach(Index);
    if (!FCurrentAttach) return;
    if (Button == Qt::RightButton) pmAttach->popup(GlobalPos);
    else miSaveAttachClick();
}

void TMailInfoFrame::SelectAttach(int Index)
{
    FCurrentAttach.reset();
    const IMailAttachListPtr Attaches = FMsg ? FMsg->Attaches() : nullptr;
    if (Attaches && Index >= 0 && Index < Attaches->Count()) FCurrentAttach = Attaches->GetAttach(Index);
}

QString TMailInfoFrame::AskSaveFileName(const QString& Proposed)
{
    return QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Save attach as")), Proposed);
}

void TMailInfoFrame::OpenFile(const QString& FileName)
{
    // Where nothing on the desktop opens it, the user is told where it is.
    OpenWithDesktop(FileName, [Url = QUrl::fromLocalFile(FileName).toString()] { TellLinkNotOpened(Url); });
}

void TMailInfoFrame::ShowWarning(const QString& Text)
{
    ShowMessageBox(this, QMessageBox::Warning, Text);
}

void TMailInfoFrame::miOpenClick()
{
    if (!FCurrentAttach) return;
    const IMailAttachPtr A = std::exchange(FCurrentAttach, nullptr);
    QByteArray Bytes;
    QString Error;
    if (!ReadAttachment(A, Bytes, Error)) {
        ShowWarning(Error);
        return;
    }
    const QString Folder = GetTempFolder();
    const QString Name = PrepareFileName(A->FileName(), {pfnTrim}, 0);
    QString Path = Folder + Name;
    if (QFileInfo::exists(Path)) {
        const QFileInfo Info(Name);
        const QString Ext = Info.suffix().isEmpty() ? QString() : QLatin1Char('.') + Info.suffix();
        Path = GetUniqueNameByPattern(Folder + Name.left(Name.size() - Ext.size()) + QStringLiteral("(?)") + Ext);
    }
    // Opened only once it is whole.
    if (const QString Error = WriteWholeFile(Path, Bytes, 0600); !Error.isEmpty()) {
        ShowWarning(Error);
        return;
    }
    OpenFile(Path);
}

void TMailInfoFrame::miSaveAttachClick()
{
    if (!FCurrentAttach) return;
    const IMailAttachPtr A = std::exchange(FCurrentAttach, nullptr);
    QString Name = PrepareFileName(A->FileName(), {pfnTrim}, 0);
    if (QFileInfo(Name).suffix().isEmpty() && AttachedMessage(A))
        // An archive's attached message is Internet mail, not an Outlook file.
        Name += A->ContentType().compare(QLatin1String("message/rfc822"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral(".eml")
                    : QStringLiteral(".msg");
    const QString Target = AskSaveFileName(Name);
    if (Target.isEmpty()) return;
    // Nothing is written of an attachment that can't be read.
    QByteArray Bytes;
    QString Error;
    if (!ReadAttachment(A, Bytes, Error)) {
        ShowWarning(Error);
        return;
    }
    // An earlier file of that name keeps its mode, and stays until the new one is whole.
    const QString NotWritten = WriteWholeFile(Target, Bytes, ExistingFileMode(Target));
    if (NotWritten.isEmpty()) return;
    ShowWarning(Translate(QStringLiteral("Cannot save the file")) + u'\n' + NotWritten);
}
