/*
 * Checks how image data is recognised by its first bytes and how a MIME type is turned into a file
 * extension. Test bytes are built in memory and read through a QBuffer, whose position must be the
 * same after the call as before. The kinds are numbers: 1 JPEG, 2 GIF, 3 PNG, 4 BMP, 5 TIFF and 0
 * for none of these.
 */
#include "Common/xImageMime.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The image kind of the bytes, read from position `at`; checks that the
// position is left where it was.
int KindOf(const QByteArray& bytes, qint64 at = 0)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(at);
    const int kind = GetImageStreamType(&buffer);
    EXPECT_EQ(buffer.pos(), at);
    return kind;
}

QByteArray Padded(const QByteArray& head, int size)
{
    return head + QByteArray(size - head.size(), '\0');
}

// The marker overwrites 3 filler bytes, so the length stays offset + 64 and data follows the
// marker.
QByteArray WithJpegMarkerAt(int offset)
{
    QByteArray bytes(offset + 64, 'x');
    bytes.replace(offset, 3, QByteArray("\xFF\xD8\xFF", 3));
    return bytes;
}

} // namespace

TEST(ImageStreamType, RecognisesLeadingBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int kind;
    };
    // The short rows fix the smallest accepted sizes: 14 bytes for GIF, 15 for BMP and 9 for PNG,
    // where the signature alone isn't enough. A JPEG marker may start as late as byte 149.
    const Case cases[] = {
        {"gif 20", Padded("GIF89a", 20), 2},
        {"gif 14", Padded("GIF87a", 14), 2},
        {"gif 13", Padded("GIF89a", 13), 0},
        {"bmp 15", Padded("BM", 15), 4},
        {"bmp 14", Padded("BM", 14), 0},
        {"png", Padded(QByteArray("\x89PNG\r\n\x1A\n", 8), 9), 3},
        {"png only signature", QByteArray("\x89PNG\r\n\x1A\n", 8), 0},
        {"tiff MM", Padded(QByteArray("MM\x00\x2A", 4), 16), 5},
        {"tiff MM reversed", Padded(QByteArray("MM\x2A\x00", 4), 16), 5},
        {"tiff II", Padded(QByteArray("II\x2A\x00", 4), 16), 5},
        {"tiff wrong tag", Padded(QByteArray("II\x2B\x00", 4), 16), 0},
        {"jpeg at 0", Padded(QByteArray("\xFF\xD8\xFF\xE0", 4), 16), 1},
        {"jpeg at 100", WithJpegMarkerAt(100), 1},
        {"jpeg at 149", WithJpegMarkerAt(149), 1},
        {"jpeg at 150", WithJpegMarkerAt(150), 0},
        {"empty", QByteArray(), 0},
        {"text", QByteArray("hello, world"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KindOf(c.bytes), c.kind) << c.name;
}

TEST(ImageStreamType, ExaminesBytesFromThePosition)
{
    const QByteArray bytes = QByteArray("junk") + Padded("GIF89a", 20);
    EXPECT_EQ(KindOf(bytes, 4), 2);
    // Too few bytes left after the position: only bytes present count.
    EXPECT_EQ(KindOf(Padded("xx", 20) + "GI", 20), 0);
    EXPECT_EQ(GetImageStreamType(nullptr), 0);
}

TEST(ImageStreamType, FindJpegMarkerGivesStreamPosition)
{
    QBuffer buffer;
    buffer.setData(QByteArray(10, 'x') + WithJpegMarkerAt(30));
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(10);
    // The marker is 30 bytes into its block and 10 more precede it; the result counts from the
    // start of the stream, not from the current position.
    EXPECT_EQ(FindJpegMarker(&buffer), 40);
    EXPECT_EQ(buffer.pos(), 10);
    // One byte past the start of the marker, so the rest of it no longer matches.
    buffer.seek(41);
    EXPECT_EQ(FindJpegMarker(&buffer), -1);
    EXPECT_EQ(buffer.pos(), 41);
}

TEST(MimeTypeToExt, LooksUpTheTable)
{
    struct Case {
        const char* type;
        const char* ext;
    };
    // Case doesn't matter, and a type with no entry, even a common one such as image/png, gives an
    // empty string.
    const Case cases[] = {
        {"IMAGE/JPEG", ".jpg"},
        {"image/jpeg", ".jpg"},
        {"text/plain", ".txt"},
        {"text/html", ".htm"},
        {"application/pdf", ".pdf"},
        {"application/x-gzip", ".gzip"},
        {"video/quicktime", ".moov"},
        {"application/vnd.oasis.opendocument.text", ".odt"},
        {"audio/x-vnd.audioexplosion.mjuicemediafile", ".mjf"},
        {"server-parsed-html", ".shtml"},
        {"text/sgml", ".sgm"},
        {"image/png", ""},
        {"image/tiff", ""},
        {"message/rfc822", ""},
        {"application/octet-stream", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MimeTypeToExt(QString::fromLatin1(c.type)), QString::fromLatin1(c.ext)) << c.type;
}
