#include "Platform/Imaging/MonoDither.h"

#include <cstring>

namespace {

bool EightWhite(const uchar* Gray)
{
    quint64 V;
    std::memcpy(&V, Gray, sizeof V);
    return V == ~quint64(0);
}

bool EightZero(const int* E)
{
    return (E[0] | E[1] | E[2] | E[3] | E[4] | E[5] | E[6] | E[7]) == 0;
}

} // namespace

// FAbove and FBelow hold one value per pixel with one more on either side,
// so that the pixels at the edges need no tests: what would leave the row
// is dropped.
TMonoDiffusion::TMonoDiffusion(int Width) : FWidth(Width), FAbove(size_t(Width) + 2), FBelow(size_t(Width) + 2) {}

void TMonoDiffusion::Row(const uchar* Gray, uchar* Out)
{
    const int W = FWidth;
    const int* Above = FAbove.data() + 1; // what the row above passed to each pixel
    int* Below = FBelow.data() + 1;       // what this row passes to the next
    std::memset(Out, 0, size_t(W + 7) / 8);
    Below[-1] = Below[0] = 0;
    int Right = 0; // passed on from the pixel on the left
    bool Passing = false;
    for (int x = 0; x < W;) {
        // White paper that nothing was passed to passes nothing on: most of
        // a page, skipped eight pixels at a time.
        if (Right == 0 && x + 8 <= W && EightWhite(Gray + x) && EightZero(Above + x)) {
            std::memset(Below + x + 1, 0, 8 * sizeof(int));
            x += 8;
            continue;
        }
        const int Value = Gray[x] + Above[x] + Right;
        int Error;
        if (Value < 128) {
            Out[x >> 3] |= uchar(0x80 >> (x & 7));
            Error = Value;
        } else {
            Error = Value - 255;
        }
        const int ToRight = (Error * 7 + 8) >> 4;
        const int Down = (Error * 5 + 8) >> 4;
        const int DownLeft = (Error * 3 + 8) >> 4;
        const int DownRight = Error - ToRight - Down - DownLeft;
        Below[x + 1] = DownRight;
        Below[x] += Down;
        if (x > 0) Below[x - 1] += DownLeft;
        // What reaches past the right edge is dropped.
        Passing |= Down != 0 || (DownLeft != 0 && x > 0) || (DownRight != 0 && x + 1 < W);
        Right = ToRight;
        ++x;
    }
    FAbove.swap(FBelow);
    FAbove[size_t(W) + 1] = 0;
    FSettled = !Passing;
}
