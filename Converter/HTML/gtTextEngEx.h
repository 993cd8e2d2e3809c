#pragma once
// A document engine that writes the text of the pages as plain text (UTF-8):
// one line per line position, the pieces of one line separated by a tab,
// every page straight after the one before (no page-end lines or page-break
// characters).

#include "Platform/DocEngine/DocumentEngine.h"

#include <QStringList>

class TgtTextEngine : public TgtCustomDocumentEngine {
public:
    TgtTextEngine() { FileExtension = QStringLiteral("txt"); }
    // The lines written so far.
    const QStringList& Lines() const { return FLines; }

protected:
    void Start() override { FLines.clear(); }
    void PlayMetafile(const TPagePicture& Page) override;
    void Finish() override;

private:
    QStringList FLines;
};
