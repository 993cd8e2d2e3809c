#pragma once
// The kind of image in a stream, told from its first bytes, and the file
// extension of a MIME content type.

#include <QIODevice>
#include <QString>

// Image kinds given by GetImageStreamType.
enum : int {
    itNone = 0,
    itJPEG = 1,
    itGIF = 2,
    itPNG = 3,
    itBMP = 4,
    itTIFF = 5,
};

// The image kind of the bytes from the stream's position on (0 when none is
// recognised). The position is unchanged afterwards.
int GetImageStreamType(QIODevice* Stream);

// The position at which FF D8 FF starts within the first 150 byte positions
// from the current one, or -1. The position is unchanged afterwards.
qint64 FindJpegMarker(QIODevice* Stream);

// The extension, with its dot, of a MIME type (letter case ignored); empty
// for a type not in the table.
QString MimeTypeToExt(const QString& MimeType);
