/*
 * Keeps the general options of a report and moves them between objects and XML nodes. Published
 * values go through the property table and the base class, while the icon, the previous name and
 * the enumeration options are handled by hand in the node methods. Assign joins both ways: it
 * passes the published values through a temporary tree, then copies the remaining state member by
 * member.
 */
#include "Converter/Core/ReportProp.h"

#include "Common/FileList.h"
#include "Common/XMLIni.h"

#include <QBuffer>

namespace {

// Base64 in lines of 76 characters ended by CR LF (the MIME form).
QString MimeBase64(const QByteArray& Data)
{
    const QByteArray B = Data.toBase64();
    QStringList Lines;
    // 100 characters give lines of 76 and 24, with no line break after the last.
    for (qsizetype i = 0; i < B.size(); i += 76) Lines << QString::fromLatin1(B.mid(i, 76));
    return Lines.join(QStringLiteral("\r\n"));
}

// Decodes Base64, skipping every character outside its alphabet.
QByteArray DecodeBase64Text(const QString& Text)
{
    QByteArray B;
    for (QChar C : Text) {
        const char16_t U = C.unicode();
        // Drops the line breaks that MimeBase64 inserts, and leaves only ASCII, so the cast to
        // char loses nothing.
        if ((U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || (U >= '0' && U <= '9') || U == '+' || U == '/'
            || U == '=')
            B += char(U);
    }
    return QByteArray::fromBase64(B);
}

void EmptyNode(TxmlNode* Node)
{
    // The node is emptied in place, never replaced, because FEnumOptions wraps this very pointer.
    Node->Clear();
    if (TStrAttrHash* A = Node->Attr()) A->Clear();
    Node->SetValue(QString());
}

} // namespace

const TPropTable& TReportProperties::ClassPropTable()
{
    using C = TReportProperties;
    // EnumOptions (an XML element, never saved) is reached through its
    // accessor only.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TReportProperties"), &TCustomProperties::ClassPropTable())
        .Object(QStringLiteral("Layout"), &C::FLayout)
        .Prop(QStringLiteral("ObjectEnumType"), &C::ObjectEnumType, &C::SetObjectEnumType).Default(QStringLiteral("file"))
        .Prop(QStringLiteral("Name"), &C::Name, &C::SetName).Default(QString())
        .Prop(QStringLiteral("Description"), &C::Description, &C::SetDescription).Default(QString())
        .Build();
    return T;
}

// Members are built in declaration order, so FEnumNode must stay declared before FEnumOptions,
// which wraps it.
TReportProperties::TReportProperties()
    : FLayout(std::make_unique<TReportLayout>()),
      FEnumNode(std::make_unique<TxmlNode>(QStringLiteral("enum"))),
      FEnumOptions(TXMLNodeWrap::Wrap(FEnumNode.get())),
      FVars(std::make_unique<TReportVars>())
{
}

void TReportProperties::SetName(const QString& Value)
{
    // Renaming "A" to "B" and then "C" leaves "B" as the old name. A first name, or the same name
    // again, leaves the old name alone.
    if (!FName.isEmpty() && FName != Value) FOldName = FName;
    FName = Value;
}

void TReportProperties::SetIcon(std::unique_ptr<QImage> Value)
{
    // Given the image already held, Value must let go of it, or it would free the icon still in
    // use on return.
    if (Value.get() == FIcon.get()) {
        (void)Value.release();
        return;
    }
    FIcon = std::move(Value);
}

void TReportProperties::SaveToNode(const std::shared_ptr<IXMLNode>& Root)
{
    TCustomProperties::SaveToNode(Root);
    TxmlNode* R = GetTXMLNode(Root);
    if (!R) return;
    if (!FOldName.isEmpty()) R->SetValues(QStringLiteral("old_name"), FOldName);
    if (FIcon && !FIcon->isNull()) {
        QByteArray Png;
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        // The child is added only once the encoding has succeeded, so a failure leaves no empty
        // "img".
        if (FIcon->save(&Buffer, "PNG")) {
            TxmlNode* Img = R->Add(QStringLiteral("img"));
            Img->SetValues(QStringLiteral("type"), QStringLiteral("png"));
            Img->SetValue(MimeBase64(Png));
        }
    }
    R->Add(QStringLiteral("enum"))->Assign(FEnumNode.get());
}

void TReportProperties::LoadFromNode(const std::shared_ptr<IXMLNode>& Root)
{
    TCustomProperties::LoadFromNode(Root);
    const TxmlNode* R = GetTXMLNode(Root);
    if (!R) return;
    FIsSystem = XMLStrToBool(R->GetValues(QStringLiteral("system")));
    FIcon.reset();
    if (const TxmlNode* Img = R->FindNode(QStringLiteral("img"))) {
        // Anything but a readable PNG leaves the report without icon.
        auto Icon = std::make_unique<QImage>();
        if (Icon->loadFromData(DecodeBase64Text(Img->GetValue()), "PNG")) FIcon = std::move(Icon);
    }
    // Without an "enum" child the options are cleared, so none remain from an earlier load.
    if (const TxmlNode* E = R->FindNode(QStringLiteral("enum"))) FEnumNode->Assign(E);
    else EmptyNode(FEnumNode.get());
}

void TReportProperties::Assign(const TPersistent& Source)
{
    const auto* Src = dynamic_cast<const TReportProperties*>(&Source);
    if (Src == this) return;
    if (!Src) {
        TCustomProperties::Assign(Source);
        return;
    }
    {
        // The published values as the options base saves them: a report
        // job's own saved form keeps no more than its format and layout.
        TxmlNode Tree;
        TXMLIni Ini(&Tree);
        Ini.OpenKey(QStringLiteral("\\properties"), true);
        const_cast<TReportProperties*>(Src)->TCustomProperties::SaveToIni(Ini);
        Ini.OpenKey(QStringLiteral("\\properties"), false);
        TCustomProperties::LoadFromIni(Ini);
    }
    FLayout->AssignColumns(*Src->FLayout);
    // Loading the published name runs SetName, which can record this object's former name as the
    // old one. Setting both fields directly afterwards makes them match the source.
    FName = Src->FName;
    FOldName = Src->FOldName;
    FIcon = Src->FIcon ? std::make_unique<QImage>(*Src->FIcon) : nullptr;
    FEnumNode->Assign(Src->FEnumNode.get());
    FIsSystem = Src->FIsSystem;
    FVars->SetRootFolder(Src->FVars->RootFolder());
    List().Assign(Src->List());
}
