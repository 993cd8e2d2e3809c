/*
 * Publishes the message filter's criteria as named properties and converts them to and from a
 * single command-line string of comma-separated name=value items. Cmd() builds that string from
 * the fields, while SetCmd() splits one into items and stores the values it recognises in the same
 * fields. FEnabled gates the output and is itself switched by SetCmd().
 */
#include "Converter/Core/MsgFilterProp.h"

#include "Common/xUtils.h"

#include <QStringList>

const TPropTable& TMsgFilterProperties::ClassPropTable()
{
    using C = TMsgFilterProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TMsgFilterProperties"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("Sender"), &C::Sender, &C::SetSender).Default(QString())
        .Prop(QStringLiteral("Recipient"), &C::Recipient, &C::SetRecipient).Default(QString())
        .Prop(QStringLiteral("Subject"), &C::Subject, &C::SetSubject).Default(QString())
        .Prop(QStringLiteral("Body"), &C::Body, &C::SetBody).Default(QString())
        .Prop(QStringLiteral("Attachments"), &C::Attachments, &C::SetAttachments).Default(QStringLiteral("mfaAll"))
        .Prop(QStringLiteral("Enabled"), &C::Enabled, &C::SetEnabled).Default(QStringLiteral("False")).CmdIgnore()
        .Prop(QStringLiteral("Cmd"), &C::Cmd, &C::SetCmd).Default(QString()).CmdIgnore()
        .Build();
    return T;
}

// A sender of "bob" with mfaInclude gives "sender=bob,attach=include". Empty criteria and mfaAll
// add nothing, so an enabled filter without criteria also yields an empty string.
QString TMsgFilterProperties::Cmd() const
{
    if (!FEnabled) return QString();
    QString S;
    auto Item = [&S](const char* Name, const QString& Value) {
        if (!Value.isEmpty()) S += QLatin1String(Name) + QLatin1Char('=') + Value + QLatin1Char(',');
    };
    Item("sender", FSender);
    Item("rcpt", FRecipient);
    Item("subject", FSubject);
    Item("body", FBody);
    if (FAttachments == mfaInclude) Item("attach", QStringLiteral("include"));
    else if (FAttachments == mfaExclude) Item("attach", QStringLiteral("exclude"));
    // Each item adds its own comma, so the last one is cut off here.
    if (S.endsWith(QLatin1Char(','))) S.chop(1);
    return S;
}

namespace {

// Splits at ","; an item that begins with '"' runs to the next single '"'
// (a doubled '"' inside stands for one) and may hold commas.
QStringList SplitItems(const QString& Text)
{
    QStringList Items;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    // The bound includes n so that a trailing comma still yields a final empty item: "a," gives
    // "a" and "". Empty text gives one empty item.
    while (i <= n) {
        QString Item;
        // The quote must open the whole item, name included: "subject=a,b" in quotes stays one
        // item.
        if (i < n && Text[i] == QLatin1Char('"')) {
            ++i;
            Item = ReadQuotedText(Text, i, QLatin1Char('"'));
            // Whatever follows the closing quote up to the next comma belongs to the item.
            while (i < n && Text[i] != QLatin1Char(',')) Item += Text[i++];
        } else {
            while (i < n && Text[i] != QLatin1Char(',')) Item += Text[i++];
        }
        Items << Item;
        ++i; // past the comma (or the end)
    }
    return Items;
}

} // namespace

// Blank text only turns the filter off and keeps the criteria. Otherwise, criteria the text
// doesn't name keep their earlier values.
void TMsgFilterProperties::SetCmd(const QString& Value)
{
    if (Value.trimmed().isEmpty()) {
        FEnabled = false;
        return;
    }
    FEnabled = true;
    for (const QString& Item : SplitItems(Value)) {
        const qsizetype Eq = Item.indexOf(QLatin1Char('='));
        const QString Name = Eq < 0 ? QString() : Item.left(Eq);
        // Only the first "=" separates, so "subject=a=b" gives the value "a=b". An item without
        // "=" gets an empty name and is ignored.
        const QString Val = Eq < 0 ? Item : Item.mid(Eq + 1);
        auto Is = [&Name](const char* N) { return Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0; };
        if (Is("sender")) FSender = Val;
        else if (Is("rcpt")) FRecipient = Val;
        else if (Is("subject")) FSubject = Val;
        else if (Is("body")) FBody = Val;
        else if (Is("attach")) {
            // The list order must match TMsgFilterAttachments, because the index is cast to it; an
            // unknown word leaves the setting unchanged.
            const int A = EnumValueOf({QStringLiteral("all"), QStringLiteral("include"), QStringLiteral("exclude")}, Val);
            if (A >= 0) FAttachments = static_cast<TMsgFilterAttachments>(A);
        }
    }
}
