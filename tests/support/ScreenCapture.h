#pragma once
// What the display shows: pixels read back from the X server's screen, not painted again by the program, so
// a test sees what is left on the screen after a window goes.

#include <cstdint>
#include <vector>

namespace plexo::test {

struct ScreenPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // row by row, 0x00RRGGBB

    bool IsEmpty() const { return rgb.empty(); }
    bool operator==(const ScreenPixels& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
    bool operator!=(const ScreenPixels& o) const { return !(*this == o); }
    /** How many pixels differ by more than the tolerance in a channel (all of them when the sizes differ). */
    int CountDifferences(const ScreenPixels& o, int tolerance = 0) const;
    /** The same size and every pixel within the tolerance in each channel: a part of a window drawn again
        may round a gradient's or an edge's shade a level or two differently from the whole window's paint. */
    bool Matches(const ScreenPixels& o, int tolerance) const { return !IsEmpty() && CountDifferences(o, tolerance) == 0; }
};

/** The screen's pixels in the rectangle (screen coordinates) as the X server holds them; empty when there is no
    X display or the rectangle lies off the screen. */
ScreenPixels CaptureScreen(int x, int y, int width, int height);

} // namespace plexo::test
