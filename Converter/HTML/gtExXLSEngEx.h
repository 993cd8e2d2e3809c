#pragma once
// A document engine that writes the text of the pages into a workbook
// sheet: one row per line position, the pieces of text of one line side by
// side, every page below the one before. Pictures are not written.

#include "Platform/DocEngine/DocumentEngine.h"

#include <QList>

class TgtExcelEngineEx : public TgtCustomDocumentEngine {
public:
    TgtExcelEngineEx() { FileExtension = QStringLiteral("xlsx"); }

    // Text of 8 points or less becomes 8 points; the line gap met most often
    // (weighted by the lines at both ends), when above 12 pixels, becomes the
    // default row height. Gives that gap, or 0 when the default stays.
    static int AdjustTextItemList(QList<TPageTextItem>& Items);
    // A document for the engine: the text it shows (outside tags, scripts
    // and styles) with the characters a workbook's XML can't hold, written
    // as they are or as character references, in the workbook's escaped
    // form (XlsxEscaped), and literal escapes escaped; the layout would
    // drop them. The engine writes its text items as escaped text.
    static QString EscapedDocument(const QString& Html);

protected:
    void Start() override;
    void PlayMetafile(const TPagePicture& Page) override;
    void Finish() override;

private:
    QList<TPageTextItem> FItems; // of every page, in sheet pixels
    double FTop = 0;             // where the next page starts
};
