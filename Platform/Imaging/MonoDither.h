#pragma once
// Grey reduced to black and white by error diffusion, one row at a time:
// no colour or intermediate picture is made, and the rows can go straight
// to a file.

#include <QImage>

#include <vector>

// Each grey pixel (0 black to 255 white) becomes black below 128, and
// passes what that changed on to the pixels right of and below it
// (Floyd-Steinberg weights), so shades keep their tone as a pattern of
// dots.
class TMonoDiffusion {
public:
    explicit TMonoDiffusion(int Width);
    // Reduces the next row: Gray holds its Width grey values, Out receives
    // (Width + 7) / 8 bytes, the first pixel in the high bit, 1 black.
    void Row(const uchar* Gray, uchar* Out);
    // Whether the rows so far pass nothing on to the next one.
    bool Settled() const { return FSettled; }

private:
    int FWidth;
    std::vector<int> FAbove; // what the row above passed on to each pixel
    std::vector<int> FBelow; // what this row passes on to the next
    bool FSettled = true;
};
