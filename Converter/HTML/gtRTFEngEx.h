#pragma once
// A document engine that writes the pages as one RTF document: each page a
// picture (PNG) on a page of its own, of the page's size and without
// margins. It needs nothing but the pages, so it serves when the office
// program can't turn the document itself into rich text.

#include "Common/xFileUtil.h"
#include "Platform/DocEngine/DocumentEngine.h"

#include <memory>

class TgtRTFEngine : public TgtCustomDocumentEngine {
public:
    TgtRTFEngine() { FileExtension = QStringLiteral("rtf"); }
    ~TgtRTFEngine() override;

    // Pictures are drawn at DPI / 96 times the page's pixel size.
    int DPI = 144;

protected:
    void Start() override;
    void PlayMetafile(const TPagePicture& Page) override;
    void Finish() override;

private:
    void Write(const QByteArray& Bytes);

    std::unique_ptr<TOutputFile> FOut;
};

// Text as RTF: "\", "{" and "}" escaped, characters beyond ASCII as "\uN?".
QByteArray RtfEscape(const QString& Text);
