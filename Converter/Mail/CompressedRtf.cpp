/*
 * Decodes an RTF container held in memory: a 16-byte little-endian header, then a payload that is
 * either plain or packed with a sliding dictionary. Both entry points go through ReadHeader, so
 * the sizes claimed are checked before a buffer size is reported or a byte is written. A caller
 * asks for the size, allocates it, and passes it as the capacity to the decompressor, which tests
 * the checksum first and then decodes.
 */
#include "Converter/Mail/CompressedRtf.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kCompressed = 0x75465A4C;   // "LZFu"
constexpr uint32_t kUncompressed = 0x414C454D; // "MELA"
constexpr int kHeaderSize = 16;
constexpr int kDictionarySize = 4096;
// A body can never grow more than 8.5 times: a two-byte reference yields at
// most 17 bytes, and every eight references cost one control byte.
constexpr int64_t kMaxExpansion = 9;

// Packed data refers to this text by position, so a changed byte would corrupt the output
// unnoticed: the checksum covers only the packed bytes.
const char kPreset[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}"
    "{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier"
    "{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr int kPresetSize = sizeof(kPreset) - 1;
static_assert(kPresetSize == 207, "the preset dictionary text is 207 bytes");

// Built byte by byte, so neither the alignment of p nor the host's byte order matters.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The checksum of the container: CRC-32 starting from 0, no final inversion.
uint32_t Crc(const uint8_t* data, int64_t size)
{
    const auto& table = CrcTable();
    uint32_t crc = 0;
    for (int64_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

struct THeader {
    uint32_t CompSize, RawSize, CompType, Crc;
};

// Reads and checks the header against the data it stands in front of.
bool ReadHeader(const uint8_t* data, int64_t size, THeader& h)
{
    if (!data || size < kHeaderSize)
        return false;
    h = {ReadLE32(data), ReadLE32(data + 4), ReadLE32(data + 8), ReadLE32(data + 12)};
    if (h.CompType != kCompressed && h.CompType != kUncompressed)
        return false;
    // CompSize counts what follows its own field: 12 more header bytes and the payload. A 30-byte
    // container must say 26, as 26 - 12 = 30 - 16. In 64 bits a value below 12 turns negative and
    // fails instead of wrapping.
    if (int64_t(h.CompSize) - 12 != size - kHeaderSize)
        return false;
    const int64_t payload = size - kHeaderSize;
    // A raw size the data cannot possibly produce is a damaged header; it must
    // not make the caller allocate a huge buffer.
    if (h.CompType == kUncompressed && int64_t(h.RawSize) > payload)
        return false;
    if (h.CompType == kCompressed && int64_t(h.RawSize) > payload * kMaxExpansion)
        return false;
    return true;
}

} // namespace

int64_t libfmapi_lzfu_get_uncompressed_data_size(const uint8_t* Data, int64_t Size)
{
    if (!Data || Size < 0)
        return LZFU_ERROR_ARGUMENT;
    THeader h;
    if (!ReadHeader(Data, Size, h))
        return LZFU_ERROR_HEADER;
    // The 2 extra bytes leave room for a closing reference to the write position, which decodes to
    // two zero bytes when its length bits are 0.
    return int64_t(h.RawSize) + 2;
}

int64_t libfmapi_lzfu_decompress(uint8_t* Out, int64_t* OutSize, const uint8_t* Data, int64_t Size)
{
    if (!Out || !OutSize || !Data || Size < 0 || *OutSize < 0)
        return LZFU_ERROR_ARGUMENT;
    THeader h;
    if (!ReadHeader(Data, Size, h))
        return LZFU_ERROR_HEADER;
    const int64_t capacity = *OutSize;
    if (capacity < int64_t(h.RawSize)) {
        *OutSize = h.RawSize;
        return LZFU_ERROR_TOO_SMALL;
    }
    const uint8_t* in = Data + kHeaderSize;
    const int64_t inSize = Size - kHeaderSize;

    if (h.CompType == kUncompressed) {
        // ReadHeader has limited RawSize to the payload, so the copy stays inside the input.
        std::memcpy(Out, in, h.RawSize);
        *OutSize = h.RawSize;
        return 0;
    }
    if (Crc(in, inSize) != h.Crc)
        return LZFU_ERROR_CRC;

    uint8_t dict[kDictionarySize] = {};
    std::memcpy(dict, kPreset, kPresetSize);
    int writePos = kPresetSize;
    int64_t inPos = 0, outPos = 0;

    auto put = [&](uint8_t b) {
        Out[outPos++] = b;
        dict[writePos] = b;
        writePos = (writePos + 1) % kDictionarySize;
        // Clearing the cell ahead makes a reference to the write position yield zeros rather than
        // bytes from 4096 positions ago.
        dict[writePos] = 0;
    };

    while (inPos < inSize) {
        const uint8_t control = in[inPos++];
        // Flags are taken from the lowest bit up; the last group may hold fewer than eight items.
        for (int bit = 0; bit < 8 && inPos < inSize; ++bit) {
            if (!(control & (1 << bit))) {
                if (outPos >= capacity) {
                    *OutSize = outPos;
                    return LZFU_ERROR_TOO_SMALL;
                }
                put(in[inPos++]);
                continue;
            }
            if (inSize - inPos < 2) {
                *OutSize = 0;
                return LZFU_ERROR_TRUNCATED;
            }
            // The upper 12 bits are an absolute dictionary position, the lower 4 the length less
            // 2: bytes 0C F3 give position 207 and length 5.
            const int word = in[inPos] << 8 | in[inPos + 1];
            inPos += 2;
            int offset = word >> 4;
            const int length = (word & 0x0F) + 2;
            if (outPos + length > capacity) {
                *OutSize = outPos + length;
                return LZFU_ERROR_TOO_SMALL;
            }
            // Copied singly because a reference may overlap its own output: starting one cell
            // behind the write position, it repeats the last byte.
            for (int i = 0; i < length; ++i) {
                put(dict[offset]);
                offset = (offset + 1) % kDictionarySize;
            }
        }
    }
    *OutSize = outPos;
    return 0;
}
