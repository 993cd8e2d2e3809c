#include "Platform/Pdf/XpsResources.h"

#include "Platform/Pdf/XpsPackage.h"

#include <qpdf/QPDFObjGen.hh>

TXpsResources::TXpsResources(TXpsPackage& Package) : FPackage(Package) {}

TXpsResources::~TXpsResources() = default;

void TXpsResources::Use(const QByteArray& Part)
{
    if (!FUsed.contains(Part)) FUsed << Part;
}

std::shared_ptr<const TPdfFont> TXpsResources::Font(QPDFObjectHandle Font)
{
    // Fonts of the document's own objects are read once.
    const bool Shared = Font.isIndirect();
    const std::pair<int, int> Key{Font.getObjectID(), Font.getGeneration()};
    if (Shared) {
        if (const auto It = FFonts.find(Key); It != FFonts.end()) return It->second;
        if (const auto It = FFontErrors.find(Key); It != FFontErrors.end()) throw EXpsInexpressible(It->second);
    }
    try {
        auto Read = std::make_shared<const TPdfFont>(Font);
        if (Shared) FFonts[Key] = Read;
        return Read;
    } catch (const EXpsInexpressible& E) {
        if (Shared) FFontErrors[Key] = E.Message();
        throw;
    } catch (const std::exception& E) {
        // A damaged font (qpdf could not read its streams).
        const QString Message = QStringLiteral("a font that could not be read (%1)").arg(QString::fromUtf8(E.what()));
        if (Shared) FFontErrors[Key] = Message;
        throw EXpsInexpressible(Message);
    }
}

QByteArray TXpsResources::FontPart(const TPdfFont& Font)
{
    auto It = FFontParts.find(&Font);
    if (It == FFontParts.end()) {
        It = FFontParts.emplace(&Font, FPackage.FontName(Font.Program())).first;
        FPending.push_back({It->second, Font.Program(), true});
        FNewFontParts.push_back(&Font);
    }
    Use(It->second);
    return It->second;
}

QByteArray TXpsResources::PicturePart(const std::string& Key, const std::function<TPdfPicture()>& Make, int& Width,
                                      int& Height)
{
    auto It = Key.empty() ? FPictures.end() : FPictures.find(Key);
    if (It == FPictures.end()) {
        const TPdfPicture Picture = Make();
        TPicturePart Part{QByteArray(), Picture.Width, Picture.Height};
        if (!Picture.Empty) {
            Part.Name = FPackage.ImageName(Picture.Extension);
            FPending.push_back({Part.Name, Picture.Bytes, false});
        }
        if (Key.empty()) {
            Width = Part.Width;
            Height = Part.Height;
            if (!Part.Name.isEmpty()) Use(Part.Name);
            return Part.Name;
        }
        It = FPictures.emplace(Key, Part).first;
        FNewPictures.push_back(Key);
    }
    Width = It->second.Width;
    Height = It->second.Height;
    if (!It->second.Name.isEmpty()) Use(It->second.Name);
    return It->second.Name;
}

bool TXpsResources::KeepPage()
{
    bool Ok = true;
    for (const TPending& P : FPending)
        Ok = Ok && (P.Font ? FPackage.AddFont(P.Name, P.Bytes) : FPackage.AddImage(P.Name, P.Bytes));
    FPending.clear();
    FNewFontParts.clear();
    FNewPictures.clear();
    FUsed.clear();
    return Ok;
}

void TXpsResources::DropPage()
{
    for (const TPdfFont* F : FNewFontParts) FFontParts.erase(F);
    for (const std::string& K : FNewPictures) FPictures.erase(K);
    FPending.clear();
    FNewFontParts.clear();
    FNewPictures.clear();
    FUsed.clear();
}
