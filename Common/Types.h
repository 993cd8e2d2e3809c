#pragma once
// Small value types shared across the program: rectangles and sizes in integer
// units, and colours as 0x00BBGGRR values.

#include <QtGlobal>

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRect&) const = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TSize&) const = default;
};

// A colour: red in the low byte, then green and blue. A value whose high byte
// is 0xFF names a system (theme) colour by the index in its low byte.
using TColor = quint32;
