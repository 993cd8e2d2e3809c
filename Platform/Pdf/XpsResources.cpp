#include "Platform/Pdf/XpsResources.h"

#include "Platform/Pdf/XpsPackage.h"

#include <qpdf/QPDFObjGen.hh>

// ---- Parts of the document ----------------------------------------------------------

TXpsParts::TXpsParts(TXpsPackage& Package) : FPackage(Package) {}

TXpsParts::~TXpsParts() = default;

QByteArray TXpsParts::Font(const QByteArray& Program, const QByteArray& Digest)
{
    const std::lock_guard<std::mutex> Locked(FLock);
    const auto It = FFontNames.find(Digest);
    if (It != FFontNames.end()) return It->second;
    const QByteArray Name = FPackage.FontName(Program);
    FFontNames.emplace(Digest, Name);
    // A copy of its own: the thread that read the font lets go of its bytes
    // when it will.
    FParts[Name] = TPart{QByteArray(Program.constData(), Program.size()), true, false};
    return Name;
}

QByteArray TXpsParts::Picture(const TPdfPicture& Picture)
{
    const QByteArray Name = FPackage.ImageName(Picture.Bytes, Picture.Extension);
    const std::lock_guard<std::mutex> Locked(FLock);
    if (!FParts.count(Name)) FParts[Name] = TPart{QByteArray(Picture.Bytes.constData(), Picture.Bytes.size()), false, false};
    return Name;
}

bool TXpsParts::Write(const QList<QByteArray>& Names)
{
    for (const QByteArray& Name : Names) {
        TPart* Part = nullptr;
        {
            const std::lock_guard<std::mutex> Locked(FLock);
            const auto It = FParts.find(Name);
            if (It == FParts.end() || It->second.Written) continue;
            Part = &It->second;
        }
        // Entries of the map stay where they are; only this thread writes.
        const bool Ok = Part->Font ? FPackage.AddFont(Name, Part->Bytes) : FPackage.AddImage(Name, Part->Bytes);
        if (!Ok) return false;
        const std::lock_guard<std::mutex> Locked(FLock);
        Part->Written = true;
        Part->Bytes.clear();
    }
    return true;
}

// ---- The resources of one thread ------------------------------------------------------

TXpsResources::TXpsResources(TXpsParts& Parts) : FParts(Parts) {}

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
    // By the program's digest: a font read anew, not one of the document's
    // own objects, may be given the address of one let go.
    auto It = FFontParts.find(Font.Key());
    if (It == FFontParts.end()) It = FFontParts.emplace(Font.Key(), FParts.Font(Font.Program(), Font.Key())).first;
    Use(It->second);
    return It->second;
}

QByteArray TXpsResources::PicturePart(const std::string& Key, const std::function<TPdfPicture()>& Make, int& Width,
                                      int& Height)
{
    auto It = Key.empty() ? FPictures.end() : FPictures.find(Key);
    TPicturePart Made;
    if (It == FPictures.end()) {
        const TPdfPicture Picture = Make();
        Made = TPicturePart{Picture.Empty ? QByteArray() : FParts.Picture(Picture), Picture.Width, Picture.Height};
        if (!Key.empty()) FPictures.emplace(Key, Made);
    } else {
        Made = It->second;
    }
    Width = Made.Width;
    Height = Made.Height;
    if (!Made.Name.isEmpty()) Use(Made.Name);
    return Made.Name;
}

QByteArray TXpsResources::PicturePart(const TPdfPicture& Picture)
{
    const QByteArray Name = FParts.Picture(Picture);
    Use(Name);
    return Name;
}

QList<QByteArray> TXpsResources::TakeUsed()
{
    return std::exchange(FUsed, {});
}
