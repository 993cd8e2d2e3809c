#pragma once
// Windows metafiles (EMF and WMF, also gzip-compressed as EMZ and WMZ) read
// and drawn into pictures by our own player, with smooth edges: small
// metafiles are drawn at four times their size and scaled down. Installed
// once at start-up as an image format of Qt's image reader, so every
// picture load of the program reads metafiles the same way.
//
// Metafiles are outside input: every record is bounds-checked, and the
// picture never exceeds kMaxImageEMFSize pixels on either side.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// A metafile that can't be read.
WENDLORE_EXCEPTION(EMetafileError, Exception)

// The largest side of a metafile picture, in pixels.
constexpr int kMaxImageEMFSize = 4000;
// The largest metafile read, compressed or not.
constexpr qint64 kMaxMetafileBytes = 256LL * 1024 * 1024;

// Whether Data begins with an EMF header (record type 1, " EMF" signature
// at byte 40, at least 108 bytes) or a placeable WMF header whose checksum
// is right.
bool TryMetafile(const QByteArray& Data);

// A metafile's picture size in pixels and its resolution.
struct TMetafileInfo {
    QSize Size;
    int DpiX = 96;
    int DpiY = 96;
};

// Reads a metafile (gzip-compressed or not); fills Info and, unless
// Preview, gives its picture at its own size (kept within the limit).
// Raises EMetafileError when it can't be read.
QImage ReadMetafile(const QByteArray& Data, TMetafileInfo& Info, bool Preview = false);
// The metafile in Data drawn at its own size scaled down to fit Width x
// Height (never enlarged).
QImage RenderMetafileStream(const QByteArray& Data, int Width, int Height);

// Installs the metafile format ("emf", "wmf", "emz", "wmz") in Qt's image
// reader; later calls do nothing.
void RegisterMetafileFileType();
