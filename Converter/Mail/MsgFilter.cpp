/*
 * Decides whether a message passes the configured filter. Allow runs its tests in turn, skips
 * those left empty and rejects at the first that fails. The attachment test comes last and creates
 * its image checker on first need.
 */
#include "Converter/Mail/MsgFilter.h"

#include "Converter/Mail/MailHTMLImage.h"

TMsgFilter::TMsgFilter(TMsgFilterProperties* Properties)
    : FProperties(Properties)
{
}

TMsgFilter::~TMsgFilter() = default;

namespace {
bool Has(const QString& Text, const QString& Part)
{
    return Text.toLower().contains(Part.toLower());
}
} // namespace

bool TMsgFilter::Allow(const IMailMessagePtr& Msg)
{
    const TMsgFilterProperties& F = *FProperties;
    if (!F.Enabled()) return true;
    if (!F.Sender().isEmpty()) {
        const IMailRecipientPtr S = Msg->Sender();
        if (!S || !Has(S->Caption(), F.Sender())) return false;
    }
    if (!F.Recipient().isEmpty()) {
        const IMailRecipientListPtr L = Msg->Recipients(mrtTo);
        bool Found = false;
        // A missing list leaves Found false, so a recipient filter rejects a message without "To"
        // recipients.
        for (int i = 0; L && i < L->Count() && !Found; ++i)
            if (const IMailRecipientPtr R = L->GetRecipient(i)) Found = Has(R->Caption(), F.Recipient());
        if (!Found) return false;
    }
    if (!F.Subject().isEmpty() && !Has(Msg->Subject(), F.Subject())) return false;
    // A match in either body is enough; the text body is asked for only when the HTML has none.
    if (!F.Body().isEmpty() && !Has(Msg->Body(mbtHTML), F.Body()) && !Has(Msg->Body(mbtText), F.Body())) return false;
    if (F.Attachments() == mfaAll) return true;
    if (!FHTMLImage) FHTMLImage = std::make_unique<TMailHTMLImage>();
    const IMailAttachListPtr A = Msg->Attaches();
    for (int i = 0; A && i < A->Count(); ++i) {
        const IMailAttachPtr Att = A->GetAttach(i);
        // The first attachment that is not a body image settles the answer; the return after the
        // loop covers messages without one.
        if (Att && !FHTMLImage->IsHTMLNeedImage(Msg, Att)) return F.Attachments() == mfaInclude;
    }
    return F.Attachments() == mfaExclude;
}
