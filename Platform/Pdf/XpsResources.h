#pragma once
// The fonts and pictures the pages of one XPS document draw with: each read
// once per document and written as one part, and the parts each page uses
// (its required resources). A page's new parts are written only when the
// page is kept: a page that became a picture leaves nothing behind.

#include "Platform/Pdf/PdfFontReader.h"
#include "Platform/Pdf/PdfImageReader.h"

#include <QByteArray>
#include <QList>

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <memory>
#include <string>

class TXpsPackage;

class TXpsResources {
public:
    explicit TXpsResources(TXpsPackage& Package);
    ~TXpsResources();

    // The font of dictionary Font; raises EXpsInexpressible for one XPS
    // can't show as text.
    std::shared_ptr<const TPdfFont> Font(QPDFObjectHandle Font);
    // The name of Font's part, used by the page.
    QByteArray FontPart(const TPdfFont& Font);
    // The part of the picture Make gives, made once per Key (empty Key: made
    // each time), used by the page; empty for a picture that shows nothing.
    QByteArray PicturePart(const std::string& Key, const std::function<TPdfPicture()>& Make, int& Width, int& Height);

    // The parts the page uses, for its relationships.
    const QList<QByteArray>& Used() const { return FUsed; }
    // Writes the page's new parts into the package and starts the next
    // page; false when they can't be written.
    bool KeepPage();
    // Forgets the page's new parts and starts the next page.
    void DropPage();

private:
    void Use(const QByteArray& Part);

    struct TPending {
        QByteArray Name, Bytes;
        bool Font = false;
    };
    struct TPicturePart {
        QByteArray Name;
        int Width = 0, Height = 0;
    };
    TXpsPackage& FPackage;
    std::map<std::pair<int, int>, std::shared_ptr<const TPdfFont>> FFonts;
    std::map<std::pair<int, int>, QString> FFontErrors;
    std::map<const TPdfFont*, QByteArray> FFontParts;
    std::map<std::string, TPicturePart> FPictures;
    std::vector<TPending> FPending;
    std::vector<const TPdfFont*> FNewFontParts;
    std::vector<std::string> FNewPictures;
    QList<QByteArray> FUsed;
};
