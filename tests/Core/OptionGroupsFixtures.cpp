/*
 * Builds the options object that holds the groups, and turns a saved group into text lines that
 * tests can compare. The property table ties each name to a member, which is how saving, loading
 * and lookup by name reach the groups. Both helpers save into a tree in memory below a key G, so
 * no file is involved.
 */
#include "OptionGroupsFixtures.h"

const TPropTable& TGroupOptions::ClassPropTable()
{
    using C = TGroupOptions;
    // Built once, on the first call, on top of the base class's table.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TGroupOptions"), &TCustomProperties::ClassPropTable())
        .Field(QStringLiteral("ConvertType"), &C::ConvertType)
        .Object(QStringLiteral("Paper"), &C::Paper)
        .Object(QStringLiteral("Watermark"), &C::Watermark)
        .Object(QStringLiteral("Title"), &C::Title)
        .Object(QStringLiteral("PDF"), &C::PDF)
        .Object(QStringLiteral("TIFF"), &C::TIFF)
        .Object(QStringLiteral("JPEG"), &C::JPEG)
        .Object(QStringLiteral("Image"), &C::Image)
        .Object(QStringLiteral("Picture"), &C::Picture)
        .Object(QStringLiteral("Doc"), &C::Doc)
        .Build();
    return T;
}

// The groups that take this object receive it while it is still being built, when the groups after
// them don't exist yet.
TGroupOptions::TGroupOptions()
    : Paper(std::make_unique<PaperProp::TPaperProperties>(this)),
      Watermark(std::make_unique<TWatermarkProperties>(this)),
      Title(std::make_unique<TPageTitle>()),
      PDF(std::make_unique<TPDFFileProperties>(this)),
      TIFF(std::make_unique<TTIFFileProperties>(this)),
      JPEG(std::make_unique<TJPEGFileProperties>(this)),
      Image(std::make_unique<TImageFormatProperties>(this)),
      Picture(std::make_unique<TPictureProperties>(this)),
      Doc(std::make_unique<TDocFileProperties>(this))
{
}

namespace {

QStringList Dump(const TxmlNode* N, const QString& Prefix)
{
    QStringList L;
    // A node without values can have no attribute list. Values come before child keys, and each
    // child extends the prefix, so Size below Font becomes "Font\Size=8".
    if (N->Attr())
        for (int i = 0; i < N->Attr()->Count(); ++i)
            L << Prefix + N->Attr()->GetItem(i).Name + QLatin1Char('=') + N->Attr()->GetItem(i).Value;
    for (const TxmlNode* C : *N) L << Dump(C, Prefix + C->Name() + QLatin1Char('\\'));
    return L;
}

} // namespace

QStringList SavedValues(const TPersistent& Object)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\G"), true);
    SavePropsToIni(Ini, *BuildPersistentPropList(Object), Object);
    // Starting at the first node, which is G itself, keeps G out of the printed keys.
    return Dump(Tree.GetNodes(0), QString());
}

void SaveLoad(const TPersistent& Source, TPersistent& Dest)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\G"), true);
    SavePropsToIni(Ini, *BuildPersistentPropList(Source), Source);
    // Loading reads from the current key, so the group's key is selected again first.
    Ini.OpenKey(QStringLiteral("\\G"), false);
    LoadPropsFromIni(Ini, *BuildPersistentPropList(Dest), Dest);
}
