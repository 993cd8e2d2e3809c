#pragma once
// RTF bodies converted to HTML or plain text by our own small RTF reader.

#include <QString>

class TRTFHelper {
public:
    // The hyperlinks met while reading the last source.
    int AnchorCount = 0;

    // Source: RTF text, one byte per character (characters above 255 are
    // taken as they are). ImgFolder: the prefix of the picture files written
    // for HTML; pictures are left out when it is empty.
    QString RtfExport(const QString& Source, const QString& ImgFolder, bool IsHTML);
};

QString RtfToHTML(const QString& Source, const QString& ImgFolder = {});
QString RtfToText(const QString& Source);
