#pragma once
// The values of a message that the mail report lists (sender, subject,
// recipients, the four dates, attachments, priority, headers, body) and the
// column definitions offered for them.

#include "Common/FormatSettings.h"
#include "Common/TObject.h"
#include "Common/TxmlNode.h"
#include "Converter/Mail/MailIntf.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace MailInfo {
enum TMailInfo {
    mifSender, mifSubject, mifRecipientTo, mifRecipientCC, mifRecipientBCC, mifDateClientSubmit, mifDateDelivery,
    mifDateCreation, mifDateModification, mifAttaches, mifPriority, mifHeaders, mifBody,
};
constexpr int MailInfoCount = mifBody + 1;
inline bool IsDateInfo(TMailInfo Info) { return Info >= mifDateClientSubmit && Info <= mifDateModification; }
} // namespace MailInfo

class TMailMsgInfo : public TObject {
public:
    IMailMessagePtr Msg;
    // Attachments as their names instead of a mark.
    bool InDetail = false;

    // The value of Msg: texts, dates (local day counts, 0 when unknown), whether
    // there are attachments, the priority 0. Null for every item without a
    // message, and for the sender of a message without one.
    QVariant Value(MailInfo::TMailInfo Info) const;
    // The value as text for lists and reports: local dates in the locale's format
    // (empty when unknown), attachments as "W" or their names, no priority.
    QString Str(MailInfo::TMailInfo Info, const TFormatSettings& Settings = TFormatSettings::User()) const;
};

// The column definitions of the mail report: a "root" element with one
// "columns" child of thirteen "column" elements. Raises Exception "Mail
// report unsupported mode" for a mode other than 0.
std::unique_ptr<TxmlNode> BuildMailReportColumns(int Mode);

// Installs BuildMailReportColumns as the project's report definition provider.
void RegisterMailReportColumns();
