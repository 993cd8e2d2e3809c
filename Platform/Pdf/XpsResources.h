#pragma once
// The fonts and pictures the pages of one XPS document draw with. Parts are
// named by their content, so that pages made on several threads share one
// part per font program and per picture, and the names do not depend on
// which thread came first; a part is written once, with the first page
// kept that uses it (a page that became a picture leaves nothing behind).

#include "Platform/Pdf/PdfFontReader.h"
#include "Platform/Pdf/PdfImageReader.h"

#include <QByteArray>
#include <QList>

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class TXpsPackage;

// The parts of a document, shared by the threads that make its pages.
class TXpsParts {
public:
    explicit TXpsParts(TXpsPackage& Package);
    ~TXpsParts();

    // The name of the part of a font program (Digest, its MD5 digest, says
    // which), and of a picture.
    QByteArray Font(const QByteArray& Program, const QByteArray& Digest);
    QByteArray Picture(const TPdfPicture& Picture);
    // Writes the parts of Names not written yet into the package (on the
    // one thread that writes it); false when they can't be written.
    bool Write(const QList<QByteArray>& Names);

private:
    struct TPart {
        QByteArray Bytes;
        bool Font = false;
        bool Written = false;
    };
    TXpsPackage& FPackage;
    std::mutex FLock;
    std::map<QByteArray, QByteArray> FFontNames;  // by the program's digest
    std::map<QByteArray, TPart> FParts;           // by name
};

// What the pages one thread makes draw with: its fonts read once (they
// belong to its reading of the document), its pictures made once.
class TXpsResources {
public:
    explicit TXpsResources(TXpsParts& Parts);
    ~TXpsResources();

    // The font of dictionary Font; raises EXpsInexpressible for one XPS
    // can't show as text.
    std::shared_ptr<const TPdfFont> Font(QPDFObjectHandle Font);
    // The name of Font's part, used by the page.
    QByteArray FontPart(const TPdfFont& Font);
    // The part of the picture Make gives, made once per Key (empty Key: made
    // each time), used by the page; empty for a picture that shows nothing.
    QByteArray PicturePart(const std::string& Key, const std::function<TPdfPicture()>& Make, int& Width, int& Height);
    // The part of a picture made here, used by the page.
    QByteArray PicturePart(const TPdfPicture& Picture);

    // The parts the page uses (for its relationships); the next page starts.
    QList<QByteArray> TakeUsed();

private:
    void Use(const QByteArray& Part);

    struct TPicturePart {
        QByteArray Name;
        int Width = 0, Height = 0;
    };
    TXpsParts& FParts;
    std::map<std::pair<int, int>, std::shared_ptr<const TPdfFont>> FFonts;
    std::map<std::pair<int, int>, QString> FFontErrors;
    std::map<QByteArray, QByteArray> FFontParts;  // by the font's key
    std::map<std::string, TPicturePart> FPictures;
    QList<QByteArray> FUsed;
};
