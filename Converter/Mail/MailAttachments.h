#pragma once
// What the mail tasks do with attachment bytes: unpack archives into their
// members and turn images a page can't show into PNG. Attachments are
// outside input: archives are limited in members and size, member names are
// reduced to safe base names, images are decoded within size limits.

#include "Converter/Mail/MailIntf.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

// The extensions taken for archives (".zip", ".7z", ".tar", ".gz", ...).
bool IsArchiveExtension(const QString& FileName);

struct TUnpackedMember {
    QString FileName;                 // the member's own name, made safe
    std::shared_ptr<QIODevice> Data;  // open, at position 0
};

// Limits of one archive: beyond them it is not unpacked (it is handled as
// an ordinary attachment).
struct TUnpackLimits {
    int MaxMembers = 10000;
    qint64 MaxTotalBytes = qint64(2) << 30;
    qint64 MemoryBytes = qint64(64) << 20; // members beyond this go to temporary files
};

// Unpacks an archive attachment (by its extension and its content) into
// Members; false, with Members empty, when it is no archive that can be read
// or it breaks the limits.
bool UnpackArchive(const IMailAttachPtr& Attach, std::vector<TUnpackedMember>& Members,
                   const TUnpackLimits& Limits = TUnpackLimits());
// The same over Content, the attachment's bytes read by the caller.
bool UnpackArchive(const IMailAttachPtr& Attach, QIODevice* Content, std::vector<TUnpackedMember>& Members,
                   const TUnpackLimits& Limits = TUnpackLimits());

enum TImageKind {
    ikNone,       // not an image (or one that can't be told)
    ikWebImage,   // JPEG, GIF, PNG, BMP: shown as it is
    ikOtherImage, // any other image: shown as PNG
};
// The kind of the bytes from the device's start; the position is kept.
TImageKind ImageKind(QIODevice& Data);

// Largest image decoded, in pixels; the pages of one file together decode
// at most kMaxImagePixelsTotal pixels, later pages are left out.
constexpr qint64 kMaxImagePixels = qint64(100) * 1000 * 1000;
constexpr qint64 kMaxImagePixelsTotal = 20 * kMaxImagePixels;

// The image as PNG, one entry per page (TIFF files may hold several, which
// decode at most MaxPixels pixels together). An image that can't be read
// gives one empty entry.
QList<QByteArray> ImageToPNG(QIODevice& Data, qint64 MaxPixels = kMaxImagePixelsTotal);
