#include "Converter/Mail/MailTXTTask.h"

#include "Common/xUtils.h"
#include "Platform/Html/HtmlParser.h"
#include "Platform/Mime/MimeCharset.h"

#include <QFile>
#include <QStringEncoder>

// ---- HTML to text --------------------------------------------------------------

namespace {

const QString kCRLF = QStringLiteral("\r\n");

bool IsBlank(const QString& S)
{
    for (QChar c : S)
        if (c.unicode() > 32 && c.unicode() != 160) return false;
    return true;
}

// Runs of blanks, tabs and line breaks made one blank.
QString CollapseSpaces(const QString& S)
{
    QString R;
    R.reserve(S.size());
    bool Space = false;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f') {
            if (!Space) R += QLatin1Char(' ');
            Space = true;
        } else {
            R += c;
            Space = false;
        }
    }
    return R;
}

QString TrimLow(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32) ++b;
    while (e > b && S[e - 1].unicode() <= 32) --e;
    return S.mid(b, e - b);
}

// What goes before the next piece of text.
enum TGap { gNone, gJoin, gSpace, gLine, gParagraph };

class TTextWriter : public THtmlParserEvents {
public:
    QString Out;

    void StartTag(const QString& Name) override { Tag(Name, true); }
    void EndTag(const QString& Name) override { Tag(Name, false); }

    void Text(const QString& Piece) override
    {
        if (FTitle > 0) return;
        const bool Pre = FPre > 0;
        const QString T = Pre ? Piece : CollapseSpaces(Piece);
        if (T.isEmpty()) return;
        if (IsBlank(T)) {
            if (FGap == gJoin) Out += T;
            return;
        }
        switch (FGap) {
        case gNone: FTags = true; break;
        case gJoin:
            if (!Pre && T[0].unicode() < 33) Out += QLatin1Char(' ');
            break;
        case gSpace: Out += QLatin1Char(' '); break;
        case gLine: Out += kCRLF; break;
        case gParagraph: Out += kCRLF + kCRLF; break;
        }
        if (Pre) {
            Out += T;
            FGap = gJoin;
        } else {
            Out += TrimLow(T);
            FGap = T.back().unicode() < 33 ? gSpace : gJoin;
        }
    }

private:
    void Tag(const QString& Name, bool Start)
    {
        // Where the text is preformatted, and the document title, which is
        // no text of the page.
        if (Name == QLatin1String("pre")) FPre = std::max(0, FPre + (Start ? 1 : -1));
        if (Name == QLatin1String("title")) FTitle = std::max(0, FTitle + (Start ? 1 : -1));
        // Tags count once the first words are out.
        if (!FTags) return;
        const bool Text = FGap == gJoin || FGap == gSpace;
        if (Name == QLatin1String("br")) {
            if (Start && Text) FGap = gLine;
            return;
        }
        static const QStringList Blocks = {QStringLiteral("div"), QStringLiteral("h1"), QStringLiteral("h2"),
                                           QStringLiteral("h3"),  QStringLiteral("h4"), QStringLiteral("h5"),
                                           QStringLiteral("h6"),  QStringLiteral("hr"), QStringLiteral("p"),
                                           QStringLiteral("pre"), QStringLiteral("tr")};
        if (Blocks.contains(Name)) {
            if (FGap != gNone) FGap = gParagraph;
            return;
        }
        // Table cells and list items are kept apart, even when the document
        // puts nothing between them.
        if (!Start) return;
        if ((Name == QLatin1String("td") || Name == QLatin1String("th")) && FGap == gJoin) FGap = gSpace;
        else if (Name == QLatin1String("li") && Text) FGap = gLine;
    }

    TGap FGap = gNone;
    bool FTags = false;
    int FPre = 0;
    int FTitle = 0;
};

// Spaces in front of a label up to 9 characters.
QString PadLabel(const QString& Label)
{
    return QString(std::max<qsizetype>(0, 9 - Label.size()), QLatin1Char(' ')) + Label;
}

} // namespace

QString HTMLBodyToText(const QString& Html)
{
    TTextWriter W;
    ParseHtml(Html, W);
    return W.Out;
}

// ---- TMailTXTContext -----------------------------------------------------------

void TMailTXTContext::Open()
{
    if (FOpen) return;
    if (!FFile.Open()) throw EFCreateError(FFile.errorString() + QLatin1Char(' ') + FFile.Target());
    FOpen = true;
}

void TMailTXTContext::Append(const QStringList& Lines)
{
    Open();
    QString Text;
    for (const QString& L : Lines) Text += L + kCRLF;
    QByteArray B;
    switch (FCodePage) {
    case tcpANSI: B = MimeCharset::EncodeLegacy(Text); break;
    case tcpUnicode: {
        QStringEncoder E(QStringConverter::Utf16LE);
        if (FWritten == 0) B = QByteArray("\xFF\xFE", 2);
        B += E.encode(Text);
        break;
    }
    case tcpUTF8:
        if (FWritten == 0) B = QByteArray("\xEF\xBB\xBF", 3);
        B += Text.toUtf8();
        break;
    }
    if (FFile.write(B) != B.size()) throw EInOutError(FFile.errorString() + QLatin1Char(' ') + FFile.Target());
    FWritten += B.size();
}

void TMailTXTContext::Commit(const QString& FileName)
{
    Open();
    if (!FFile.Commit()) throw EInOutError(FFile.errorString() + QLatin1Char(' ') + FFile.Target());
    // A name finished after the text was written ("[last page]").
    if (FileName != FFile.Target() && !FileName.isEmpty()) {
        QFile::remove(FileName);
        if (!QFile::rename(FFile.Target(), FileName)) throw EInOutError(QStringLiteral("Can not rename ") + FFile.Target());
    }
}

// ---- TMailTXTTask --------------------------------------------------------------

void TMailTXTTask::StartCombine(const QString& Dest)
{
    FCombiDest = Dest;
    ForceFolder(ExtractPathEx(Dest));
    TMailTask::StartCombine(Dest);
}

std::unique_ptr<TObject> TMailTXTTask::CreateContext()
{
    return std::make_unique<TMailTXTContext>(FCombiDest.isEmpty() ? Destination() : FCombiDest,
                                             Properties()->Text()->CodePage());
}

TConvertResult TMailTXTTask::Commit(TObject* Context, const QString& FileName)
{
    if (auto* C = static_cast<TMailTXTContext*>(Context)) C->Commit(FileName);
    return crOK;
}

TConvertResult TMailTXTTask::ConvertMail(TObject* Context)
{
    auto* C = static_cast<TMailTXTContext*>(Context);
    if (!C) throw ECanNotConvert(QStringLiteral("No text output is open"));
    C->Append(MessageLines());
    return crOK;
}

TConvertResult TMailTXTTask::AppendConvertedContact(const QString& FileName, TObject* Context)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return crOK;
    const QStringList Lines = MimeCharset::DecodeLines(F.readAll());
    F.close();
    if (auto* C = static_cast<TMailTXTContext*>(Context)) C->Append(Lines);
    QFile::remove(FileName);
    return crOK;
}

QStringList TMailTXTTask::MessageLines()
{
    TMailProperties& P = *Properties();
    const TMailFields F = P.Fields();
    QStringList L;
    if (F.Contains(mitRFCHeaders)) L << PadLabel(QStringLiteral("RFC Headers: ")) << FMsg->Headers();
    if (F.Contains(mitSender)) {
        const IMailRecipientPtr S = FMsg->Sender();
        L << PadLabel(QStringLiteral("From: ")) + (S ? S->Caption() : QString());
    }
    const std::pair<TMailFieldType, TMailRecipientType> Kinds[] = {{mitRecipient, mrtTo}, {mitCC, mrtCC}, {mitBCC, mrtBCC}};
    static const QString Captions[] = {QString(), QStringLiteral("To"), QStringLiteral("CC"), QStringLiteral("BCC")};
    for (const auto& [Field, Kind] : Kinds) {
        if (!F.Contains(Field)) continue;
        const IMailRecipientListPtr R = FMsg->Recipients(Kind);
        if (!R) continue;
        QString Line = PadLabel(Captions[Kind] + QStringLiteral(": "));
        for (int i = 0; i < R->Count(); ++i) {
            const IMailRecipientPtr A = R->GetRecipient(i);
            const QString C = A ? A->Caption() : QString();
            if (i == 0) {
                Line += C;
                L << Line;
            } else {
                L << QString(10, QLatin1Char(' ')) + C;
            }
        }
        if (R->Count() == 0) L << Line;
    }
    if (F.Contains(mitDate)) L << PadLabel(QStringLiteral("Date: ")) + FormatMailDate(FMsg->Date(mdClientSubmit));
    if (F.Contains(mitSubject)) L << PadLabel(QStringLiteral("Subject: ")) + FMsg->Subject();
    const IMailAttachListPtr Attaches = FMsg->Attaches();
    if (P.Attach().Contains(aotInfo) && Attaches && Attaches->Count() > 0) {
        for (int i = 0; i < Attaches->Count(); ++i) {
            const IMailAttachPtr A = Attaches->GetAttach(i);
            QString Name = A ? A->FileName() : QString();
            if (Name.isEmpty()) Name = QStringLiteral("Attach ") + QString::number(i);
            const std::shared_ptr<QIODevice> C = A ? A->Content() : nullptr;
            if (C && C->size() > 0)
                Name += QStringLiteral(" (") + FormatFileSize(C->size(), false, P.FormatSettings) + QLatin1Char(')');
            L << (i == 0 ? QStringLiteral("Attachments: ") : QString(9, QLatin1Char(' '))) + Name;
        }
    }
    if (!L.isEmpty()) {
        // The longest line as it shows: a header text of many lines counts by its longest.
        qsizetype Longest = 0;
        for (const QString& Line : std::as_const(L))
            for (QStringView Part : QStringView(Line).split(u'\n')) {
                if (Part.endsWith(u'\r')) Part.chop(1);
                Longest = std::max(Longest, Part.size());
            }
        L << QString(Longest, QLatin1Char('-'));
    }
    QString Body;
    if (F.Contains(mitBody)) {
        if (!P.TextExportOptions().Contains(tetUseHTMLBody)) Body = FMsg->Body(mbtText);
        if (Body.isEmpty()) {
            const QString HTML = FMsg->Body(mbtHTML);
            Body = HTML.isEmpty() ? FMsg->Body(mbtText) : HTMLBodyToText(HTML);
        }
    }
    L << Body;
    return L;
}
