/*
 * Turns a mail message into the values of the report's columns and describes those columns as XML.
 * Value gives typed data, and Str builds on it for text, treating dates, attachments and priority
 * in its own way. Both take a TMailInfo item, and BuildMailReportColumns lists its columns in the
 * same order, so the enum's order ties them together. RegisterMailReportColumns makes the
 * definitions available to the project.
 */
#include "Report/MailInfo.h"

#include "Common/xTemplate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailBodyText.h"

using namespace MailInfo;

namespace {

// Joins with a comma and no space, as in "A,B". A null list gives an empty text, and null
// recipients are left out.
QString Captions(const IMailRecipientListPtr& List)
{
    QStringList Names;
    if (List)
        for (int i = 0; i < List->Count(); ++i)
            if (IMailRecipientPtr R = List->GetRecipient(i)) Names << R->Caption();
    return Names.join(QLatin1Char(','));
}

// Needs the four date items to follow each other in the order of TMailDateType: mifDateDelivery is
// 6 and mifDateClientSubmit 5, which gives the date type 1.
TMailDateType DateType(TMailInfo Info)
{
    return TMailDateType(Info - mifDateClientSubmit);
}

// A date column shows the message's moment in the user's local time, as
// the window's list does; 0 when there is none.
TDateTime LocalDate(IMailMessage& Msg, TMailInfo Info)
{
    return DateTimeUtil::LocalOf(Msg.DateMoment(DateType(Info)));
}

} // namespace

QVariant TMailMsgInfo::Value(TMailInfo Info) const
{
    if (!Msg) return QVariant();
    switch (Info) {
    case mifSender: {
        IMailRecipientPtr S = Msg->Sender();
        return S ? QVariant(S->Caption()) : QVariant();
    }
    case mifSubject: return Msg->Subject();
    case mifRecipientTo: return Captions(Msg->Recipients(mrtTo));
    case mifRecipientCC: return Captions(Msg->Recipients(mrtCC));
    case mifRecipientBCC: return Captions(Msg->Recipients(mrtBCC));
    case mifDateClientSubmit:
    case mifDateDelivery:
    case mifDateCreation:
    case mifDateModification: return QVariant(double(LocalDate(*Msg, Info)));
    case mifAttaches: {
        IMailAttachListPtr A = Msg->Attaches();
        // A null list counts as no attachments.
        return QVariant(A && A->Count() > 0);
    }
    case mifPriority: return QVariant(0);
    case mifHeaders: return Msg->Headers();
    case mifBody: return MailTextBody(*Msg);
    }
    return QVariant();
}

QString TMailMsgInfo::Str(TMailInfo Info, const TFormatSettings& Settings) const
{
    if (!Msg) return QString();
    // Dates are handled before the switch, because Value would give the day count as a number, and
    // 0 for an unknown date.
    if (IsDateInfo(Info)) {
        const TDateTime D = LocalDate(*Msg, Info);
        return D == 0 ? QString() : TMacro::FormatDateTime(QStringLiteral("c"), D, Settings);
    }
    switch (Info) {
    case mifAttaches: {
        IMailAttachListPtr A = Msg->Attaches();
        if (!A || A->Count() == 0) return QString();
        // The short mark for lists; the names are gathered only with InDetail.
        if (!InDetail) return QStringLiteral("W");
        QStringList Names;
        for (int i = 0; i < A->Count(); ++i)
            if (IMailAttachPtr Att = A->GetAttach(i)) Names << Att->FileName();
        return Names.join(QLatin1Char(','));
    }
    // Hides the fixed 0 that Value gives.
    case mifPriority: return QString();
    default: return Value(Info).toString();
    }
}

std::unique_ptr<TxmlNode> BuildMailReportColumns(int Mode)
{
    auto Root = std::make_unique<TxmlNode>(QStringLiteral("root"));
    TxmlNode* Columns = Root->Add(QStringLiteral("columns"));
    // The tree built so far is freed by its unique_ptr when this throws.
    if (Mode != 0) throw Exception(QStringLiteral("Mail report unsupported mode"));
    // The columns' names, and the captions (translated where they are shown)
    // of those whose names are no words.
    static const struct {
        // The entries below stand in the order of TMailInfo, since the loop uses its index for
        // both. A new enum item needs its entry at the same place, or names and data types no
        // longer match.
        const char* Name;
        const char* Caption;
    } Defs[MailInfoCount] = {
        {QT_TRANSLATE_NOOP("default", "Sender"), nullptr},
        {QT_TRANSLATE_NOOP("default", "Subject"), nullptr},
        {QT_TRANSLATE_NOOP("default", "To"), nullptr},
        {QT_TRANSLATE_NOOP("default", "CC"), nullptr},
        {QT_TRANSLATE_NOOP("default", "BCC"), nullptr},
        {"ClientSubmit", QT_TRANSLATE_NOOP("default", "Sent")},
        {"Delivery", QT_TRANSLATE_NOOP("default", "Delivered")},
        {"Creation", QT_TRANSLATE_NOOP("default", "Created")},
        {"Modification", QT_TRANSLATE_NOOP("default", "Modified")},
        {"Attaches", QT_TRANSLATE_NOOP("default", "Attachments")},
        {QT_TRANSLATE_NOOP("default", "Priority"), nullptr},
        {QT_TRANSLATE_NOOP("default", "Headers"), nullptr},
        {QT_TRANSLATE_NOOP("default", "Body"), nullptr}};
    for (int i = 0; i < MailInfoCount; ++i) {
        TxmlNode* C = Columns->Add(QStringLiteral("column"));
        C->SetValues(QStringLiteral("name"), QString::fromLatin1(Defs[i].Name));
        if (Defs[i].Caption) C->SetValues(QStringLiteral("caption"), QString::fromLatin1(Defs[i].Caption));
        if (IsDateInfo(TMailInfo(i))) {
            C->SetValues(QStringLiteral("datatype"), QStringLiteral("datetime"));
        } else if (i == mifPriority) {
            C->SetValues(QStringLiteral("datatype"), QStringLiteral("int"));
        } else {
            // Attachments are text here too, because the report stores their names and not the yes
            // or no of Value.
            C->SetValues(QStringLiteral("datatype"), QStringLiteral("uvarchar"));
            C->SetValues(QStringLiteral("size"), QStringLiteral("128"));
        }
    }
    return Root;
}

void RegisterMailReportColumns()
{
    // Assigns through the returned reference, so a provider set before is replaced.
    ReportDefinitionProvider() = &BuildMailReportColumns;
}
