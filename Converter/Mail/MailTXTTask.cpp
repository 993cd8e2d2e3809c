/*
 * Writes messages as plain text: labelled header lines, a dashed rule, then the body. A context
 * object owns the output file; converting a message builds its lines and appends them to the
 * context, which encodes them in the chosen code page, and committing gives the file its name. The
 * file is opened on first use, so appending and committing may both come first. While messages are
 * combined, the context is made for the combined destination instead of the entry's own.
 */
#include "Converter/Mail/MailTXTTask.h"

#include "Common/xUtils.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Platform/Mime/MimeCharset.h"

#include <QFile>
#include <QStringEncoder>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Spaces in front of a label up to 9 characters.
QString PadLabel(const QString& Label)
{
    // "To: " has 4 characters and gets 5 spaces, "Subject: " has 9 and gets none. The lower bound
    // of 0 keeps a longer label such as "RFC Headers: " from asking for a negative count.
    return QString(std::max<qsizetype>(0, 9 - Label.size()), QLatin1Char(' ')) + Label;
}

} // namespace

// ---- TMailTXTContext -----------------------------------------------------------

void TMailTXTContext::Open()
{
    // Append and Commit both call this, so later calls must leave the open file alone.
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
        // The encoder writes no byte-order mark by default, so it is put in by hand. FWritten is
        // still 0 at the first append alone; a mark before later messages would end up in the
        // middle of the text.
        if (FWritten == 0) B = QByteArray("\xFF\xFE", 2);
        B += E.encode(Text);
        break;
    }
    case tcpUTF8:
        if (FWritten == 0) B = QByteArray("\xEF\xBB\xBF", 3);
        B += Text.toUtf8();
        break;
    }
    // A short write counts as a failure too. FWritten grows after the check, by encoded bytes
    // including the mark.
    if (FFile.write(B) != B.size()) throw EInOutError(FFile.errorString() + QLatin1Char(' ') + FFile.Target());
    FWritten += B.size();
}

void TMailTXTContext::Commit(const QString& FileName)
{
    // With nothing appended the file is not open yet; opening it here lets an empty output be
    // committed as well.
    Open();
    // A name finished after the text was written ("[last page]") is the one given.
    const bool Renamed = !FileName.isEmpty() && FileName != FFile.Target();
    if (!(Renamed ? FFile.CommitAs(FileName) : FFile.Commit()))
        throw EOutputWriteError(FFile.errorString() + QLatin1Char(' ') + FFile.Target());
}

// ---- TMailTXTTask --------------------------------------------------------------

void TMailTXTTask::StartCombine(const QString& Dest)
{
    FCombiDest = OutputPlace(Dest);
    TMailTask::StartCombine(Dest);
}

std::unique_ptr<TObject> TMailTXTTask::CreateContext()
{
    // FCombiDest is filled by StartCombine; while it is empty, each context gets the entry's own
    // destination.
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
    // Text output can't show an RTF body: its header alone would pass for
    // the message.
    if (OnlyBodyIsRTF()) return ConvertRTFOnly();
    C->Append(MessageLines());
    return crOK;
}

TConvertResult TMailTXTTask::AppendConvertedContact(const QString& FileName, TObject* Context)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return crOK;
    // Decoded to lines rather than copied as bytes, so that Append encodes the contact in the code
    // page of this output.
    const QStringList Lines = MimeCharset::DecodeLines(F.readAll());
    // Closed before the removal below, since Windows doesn't normally delete a file that is still
    // open.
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
    // The headers go in as one list element that may hold many lines; the rule's length below
    // allows for that.
    if (F.Contains(mitRFCHeaders)) L << PadLabel(QStringLiteral("RFC Headers: ")) << FMsg->Headers();
    if (F.Contains(mitSender)) {
        const IMailRecipientPtr S = FMsg->Sender();
        L << PadLabel(QStringLiteral("From: ")) + (S ? S->Caption() : QString());
    }
    const std::pair<TMailFieldType, TMailRecipientType> Kinds[] = {{mitRecipient, mrtTo}, {mitCC, mrtCC}, {mitBCC, mrtBCC}};
    // Indexed by the recipient kind's value, so the order here must follow TMailRecipientType; the
    // empty text fills index 0.
    static const QString Captions[] = {QString(), QStringLiteral("To"), QStringLiteral("CC"), QStringLiteral("BCC")};
    for (const auto& [Field, Kind] : Kinds) {
        if (!F.Contains(Field)) continue;
        const IMailRecipientListPtr R = FMsg->Recipients(Kind);
        // A missing list gives no line at all, while an empty one still shows its label, added
        // after the loop.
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
    if (F.Contains(mitDate)) L << PadLabel(QStringLiteral("Date: ")) + FormatMailDate(MessageDate(*FMsg));
    if (F.Contains(mitSubject)) L << PadLabel(QStringLiteral("Subject: ")) + FMsg->Subject();
    // An appointment's place and time, whatever the fields, as its document shows them.
    if (auto* Meeting = dynamic_cast<IMeeting*>(FMsg.get())) {
        L << PadLabel(QStringLiteral("Location: ")) + Meeting->Location();
        L << PadLabel(QStringLiteral("When: "))
                 + FormatMeetingTime(Meeting->AppoitmentStart(), Meeting->AppoitmentEnd(), P.FormatSettings);
    }
    const IMailAttachListPtr Attaches = FMsg->Attaches();
    if (P.Attach().Contains(aotInfo) && Attaches && Attaches->Count() > 0) {
        for (int i = 0; i < Attaches->Count(); ++i) {
            const IMailAttachPtr A = Attaches->GetAttach(i);
            QString Name = A ? A->FileName() : QString();
            // Unnamed attachments are numbered by their place in the list, from 0: the first one
            // is "Attach 0".
            if (Name.isEmpty()) Name = QStringLiteral("Attach ") + QString::number(i);
            // A damaged archive item is listed without its size.
            const std::shared_ptr<QIODevice> C = AttachContent(A, nullptr, Name);
            if (C && C->size() > 0)
                Name += QStringLiteral(" (") + FormatFileSize(C->size(), false, P.FormatSettings) + QLatin1Char(')');
            L << (i == 0 ? QStringLiteral("Attachments: ") : QString(9, QLatin1Char(' '))) + Name;
        }
    }
    // Without header lines there is nothing to set apart, so no rule is drawn and the text starts
    // with the body.
    if (!L.isEmpty()) {
        // The longest line as it shows: a header text of many lines counts by its longest.
        qsizetype Longest = 0;
        for (const QString& Line : std::as_const(L))
            for (QStringView Part : QStringView(Line).split(u'\n')) {
                // Splitting at LF leaves the CR of a CR LF at the end of the part; it doesn't show
                // and must not widen the rule.
                if (Part.endsWith(u'\r')) Part.chop(1);
                Longest = std::max(Longest, Part.size());
            }
        // With "   From: Ann" (12 characters) and "Subject: Hello" (14) the rule has 14 dashes.
        L << QString(Longest, QLatin1Char('-'));
    }
    QString Body;
    if (F.Contains(mitBody)) {
        // A text body that is markup (archives hold HTML there) is made text too.
        const QString HTML = P.TextExportOptions().Contains(tetUseHTMLBody) ? FMsg->Body(mbtHTML) : QString();
        // The text body is used when the option is off as well as when the message has no HTML
        // body, as HTML is empty in both cases.
        Body = HTML.isEmpty() ? MailTextBody(*FMsg) : HTMLBodyToText(HTML);
    }
    // Added after the rule is measured, so long body lines don't stretch it. With the body field
    // off this is an empty line.
    L << Body;
    return L;
}
