#pragma once
// Decompression of the RTF body that Outlook messages store in the
// compressed ("LZFu") or uncompressed ("MELA") RTF container.

#include <cstdint>

// Error results of the two operations below.
enum : int64_t {
    LZFU_ERROR_ARGUMENT = -1,   // missing buffer or negative size
    LZFU_ERROR_HEADER = -2,     // unknown type, or sizes that do not fit the data
    LZFU_ERROR_CRC = -3,        // the data does not match its checksum
    LZFU_ERROR_TOO_SMALL = -4,  // the output buffer cannot hold the result
    LZFU_ERROR_TRUNCATED = -5   // a dictionary reference runs past the data
};

// The buffer size a caller must provide for Data (Size bytes, header
// included): the raw size + 2. A negative error result on failure.
int64_t libfmapi_lzfu_get_uncompressed_data_size(const uint8_t* Data, int64_t Size);

// Decompresses Data (Size bytes, header included) into Out, whose capacity
// is OutSize. On success answers 0 and sets OutSize to the bytes written;
// otherwise answers a negative error result.
int64_t libfmapi_lzfu_decompress(uint8_t* Out, int64_t* OutSize, const uint8_t* Data, int64_t Size);
