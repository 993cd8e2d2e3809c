/*
 * Turns the current message into one HTML document and writes the documents gathered in a context
 * to a file. ConvertMail calls BuildHTML, which drives TMailMsgHTML through its steps, and appends
 * the result to the context's Lines; Commit later writes those lines in order. The context must
 * come from CreateContext, because it is cast without a check. FLastHTML keeps the latest finished
 * page for GetErrorDetails.
 */
#include "Converter/Mail/MailHTMLTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Mail/MailMsgHTML.h"
#include "Platform/Mime/MimeCharset.h"

#include <QFile>

bool TMailHTMLTask::ImagesInline() const
{
    return Properties()->FormatOptions().Contains(fotHTMLEmbedImages);
}

std::unique_ptr<TObject> TMailHTMLTask::CreateContext()
{
    return std::make_unique<TMailHTMLContext>();
}

bool TMailHTMLTask::IsRTFOnly() const
{
    return OnlyBodyIsRTF();
}

void TMailHTMLTask::BuildHTML(QString& Result)
{
    TMailMsgHTML H(FMsg, this, Properties());
    H.Start();
    H.CreateHeader();
    H.CreateBody();
    H.EmbedImages();
    H.Finish(Result);
    FLastHTML = Result;
}

TConvertResult TMailHTMLTask::ConvertMail(TObject* Context)
{
    // Commit tells of a message whose only body is RTF; one joined to
    // another document is told here.
    if (IsRTFOnly()) return JoinsAnotherDocument() ? ConvertRTFOnly() : crOK;
    QString HTML;
    BuildHTML(HTML);
    // An empty result means the message had nothing to show; adding it would put a stray blank
    // line into a combined file.
    if (!HTML.isEmpty()) static_cast<TMailHTMLContext*>(Context)->Lines << HTML;
    return crOK;
}

TConvertResult TMailHTMLTask::Commit(TObject* Context, const QString& FileName)
{
    if (std::dynamic_pointer_cast<IContact>(FMsg)) return crOK;
    if (IsRTFOnly()) return ConvertRTFOnly();
    const auto* C = static_cast<TMailHTMLContext*>(Context);
    // Written beside the target as UTF-8 and put in its place when complete.
    TOutputFile F(FileName);
    if (!F.Open()) throw EFCreateError(F.errorString() + QLatin1Char(' ') + FileName);
    if (C) {
        for (const QString& Line : C->Lines) {
            // Each entry is a whole document, so the line break only separates documents. The size
            // is compared in UTF-8 bytes, not characters.
            const QByteArray B = Line.toUtf8() + "\r\n";
            if (F.write(B) != B.size()) throw EInOutError(F.errorString() + QLatin1Char(' ') + FileName);
        }
    }
    if (!F.Commit()) throw EInOutError(F.errorString() + QLatin1Char(' ') + FileName);
    return crOK;
}

TConvertResult TMailHTMLTask::AppendConvertedContact(const QString& FileName, TObject* Context)
{
    // Joined outputs (PDF, XPS, TIFF) take the contact's file as it is.
    if (JoinsOutputFiles()) return crOK;
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return crOK;
    const QByteArray B = F.readAll();
    // Closed before the removal below, since Windows does not delete a file that is still open.
    F.close();
    static_cast<TMailHTMLContext*>(Context)->Lines << MimeCharset::DecodeUnlabelled(B);
    QFile::remove(FileName);
    return crOK;
}

QString TMailHTMLTask::GetErrorDetails()
{
    const QString Name = GetTempFolder() + QStringLiteral("Message.html");
    TOutputFile F(Name);
    if (F.Open()) {
        F.write(FLastHTML.toUtf8());
        F.Commit();
    }
    return Name + QStringLiteral("\r\n") + TMailTask::GetErrorDetails();
}
