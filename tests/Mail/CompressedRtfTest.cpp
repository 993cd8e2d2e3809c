/*
 * Checks the two libfmapi_lzfu calls that turn a compressed RTF body back into text. A caller
 * first asks for the uncompressed size, where a negative answer is an error code, then
 * decompresses into a buffer of that size; Decompress does both for the tests. Good bodies are
 * compared with their text, and bad ones are made by changing single bytes of kSimple or by
 * building a body with its own size and checksum.
 */
#include "Converter/Mail/CompressedRtf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Decompresses with a buffer of the size the data asks for.
std::string Decompress(const Bytes& data, int64_t* result = nullptr)
{
    const int64_t size = libfmapi_lzfu_get_uncompressed_data_size(data.data(), int64_t(data.size()));
    if (size < 0) {
        // A refused header ends here with its error code in result, so a negative size never
        // becomes a buffer length.
        if (result)
            *result = size;
        return {};
    }
    std::string out(size, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written.
    int64_t outSize = size;
    const int64_t r = libfmapi_lzfu_decompress(reinterpret_cast<uint8_t*>(out.data()), &outSize, data.data(), int64_t(data.size()));
    if (result)
        *result = r;
    // On an error the text is emptied, so a caller sees "" and the reason in result, not a
    // half-filled buffer.
    out.resize(r == 0 ? outSize : 0);
    return out;
}

// The two worked examples of the compressed RTF format description.
const Bytes kSimple = {
    0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7,
    0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20,
    0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f,
    0xa0};
const std::string kSimpleText = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";

// The 14 bytes after the 16-byte header yield 28 characters, so much of the text must come from
// copies rather than literals.
const Bytes kCrossLinked = {
    0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xe2, 0xd4, 0x4b, 0x51,
    0x41, 0x00, 0x04, 0x20, 0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0};
const std::string kCrossLinkedText = "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}";

// The two zeros are given by count, since a literal "\0\0" would be taken as an empty C string.
std::string WithEndMark(const std::string& s) { return s + std::string(2, '\0'); }

TEST(CompressedRtf, WorkedExamplesDecompressWithTwoZeroBytesAtTheEnd)
{
    EXPECT_EQ(Decompress(kSimple), WithEndMark(kSimpleText));
    EXPECT_EQ(Decompress(kCrossLinked), WithEndMark(kCrossLinkedText));
    EXPECT_EQ(libfmapi_lzfu_get_uncompressed_data_size(kSimple.data(), int64_t(kSimple.size())),
              int64_t(kSimpleText.size()) + 2);
}

TEST(CompressedRtf, UncompressedBodyAnswersItsRawBytes)
{
    // The first byte is 0x11 = 17, the 21 bytes less the size field's own four. The checksum field
    // is zero and accepted, and no end mark is added to the text.
    Bytes data = {0x11, 0, 0, 0, 5, 0, 0, 0, 0x4d, 0x45, 0x4c, 0x41, 0, 0, 0, 0, '{', 'a', 'b', 'c', '}'};
    EXPECT_EQ(Decompress(data), "{abc}");
}

TEST(CompressedRtf, BufferOfRawSizeFailsAtTheEndMarkAndRawSizePlusTwoSucceeds)
{
    // The real buffer has the full 45 bytes; only outSize claims 43, so the first call must fail
    // on the claim alone.
    std::string out(kSimpleText.size() + 2, 'x');
    int64_t outSize = int64_t(kSimpleText.size());
    EXPECT_EQ(libfmapi_lzfu_decompress(reinterpret_cast<uint8_t*>(out.data()), &outSize, kSimple.data(), int64_t(kSimple.size())),
              LZFU_ERROR_TOO_SMALL);
    outSize = int64_t(kSimpleText.size()) + 2;
    EXPECT_EQ(libfmapi_lzfu_decompress(reinterpret_cast<uint8_t*>(out.data()), &outSize, kSimple.data(), int64_t(kSimple.size())), 0);
    EXPECT_EQ(outSize, int64_t(kSimpleText.size()) + 2);
}

// One byte of kSimple to overwrite and the error expected for it. Name becomes the suffix of the
// test's name, so it must be unique and hold only letters, digits or underscores.
struct TCorruption {
    const char* Name;
    size_t Offset;
    uint8_t Value;
    int64_t Expected;
};

class CompressedRtfCorrupt : public ::testing::TestWithParam<TCorruption> {};

TEST_P(CompressedRtfCorrupt, IsRejected)
{
    Bytes data = kSimple;
    data[GetParam().Offset] = GetParam().Value;
    int64_t result = 0;
    EXPECT_EQ(Decompress(data, &result), "");
    EXPECT_EQ(result, GetParam().Expected);
}

// kSimple is 49 bytes long and its size byte says 0x2d = 45, so both 0x2e and 0x05 contradict the
// data. Byte 7 is the top byte of the raw size: 0x7f there claims over two billion bytes.
INSTANTIATE_TEST_SUITE_P(Headers, CompressedRtfCorrupt, ::testing::Values(
    TCorruption{"CrcField", 12, 0xf2, LZFU_ERROR_CRC},
    TCorruption{"CompressedByte", 30, 0xf4, LZFU_ERROR_CRC},
    TCorruption{"CompSizeLarger", 0, 0x2e, LZFU_ERROR_HEADER},
    TCorruption{"CompSizeSmaller", 0, 0x05, LZFU_ERROR_HEADER},
    TCorruption{"UnknownType", 8, 0x4d, LZFU_ERROR_HEADER},
    TCorruption{"AbsurdRawSize", 7, 0x7f, LZFU_ERROR_HEADER}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CompressedRtf, UncompressedHeaderClaimingMoreThanTheDataIsRejected)
{
    Bytes data = {0x11, 0, 0, 0, 50, 0, 0, 0, 0x4d, 0x45, 0x4c, 0x41, 0, 0, 0, 0, '{', 'a', 'b', 'c', '}'};
    EXPECT_LT(libfmapi_lzfu_get_uncompressed_data_size(data.data(), int64_t(data.size())), 0);
    // 64 bytes would hold the claimed 50, so the refusal cannot come from a small buffer.
    uint8_t out[64];
    int64_t outSize = sizeof out;
    EXPECT_EQ(libfmapi_lzfu_decompress(out, &outSize, data.data(), int64_t(data.size())), LZFU_ERROR_HEADER);
}

TEST(CompressedRtf, ShortOrMissingDataIsRejected)
{
    EXPECT_EQ(libfmapi_lzfu_get_uncompressed_data_size(nullptr, 10), LZFU_ERROR_ARGUMENT);
    EXPECT_EQ(libfmapi_lzfu_get_uncompressed_data_size(kSimple.data(), -1), LZFU_ERROR_ARGUMENT);
    // One byte short of the 16-byte header.
    EXPECT_EQ(libfmapi_lzfu_get_uncompressed_data_size(kSimple.data(), 15), LZFU_ERROR_HEADER);
    // A reference whose second byte is missing: rebuild a body ending in a lone
    // reference byte, with a matching size and checksum.
    Bytes data = {0, 0, 0, 0, 10, 0, 0, 0, 0x4c, 0x5a, 0x46, 0x75, 0, 0, 0, 0, 0x01, 0x00};
    // 18 - 4 = 14 fits in one byte, so the other three size bytes stay zero.
    data[0] = uint8_t(data.size() - 4);
    uint32_t crc = 0;
    // CRC-32 worked out bit by bit over the body alone, from byte 16. It starts at 0 and is not
    // inverted at the end, unlike the usual zlib form.
    for (size_t i = 16; i < data.size(); ++i) {
        uint32_t c = (crc ^ data[i]) & 0xFF;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc = c ^ (crc >> 8);
    }
    // Stored low byte first. With size and checksum right, the missing byte is the one thing left
    // to fail on.
    for (int i = 0; i < 4; ++i)
        data[12 + i] = uint8_t(crc >> (8 * i));
    int64_t result = 0;
    Decompress(data, &result);
    EXPECT_EQ(result, LZFU_ERROR_TRUNCATED);
}

} // namespace
