#pragma once
// The "Mark" image of the Levels view, as a pixel map: an upward pointer
// 9 pixels wide whose tip is the centre column (x = 4). '#' is the outline,
// '+' the inside, '.' transparent. The program that writes the bundled
// Mark.tiff and the view's own fallback both draw it from here.

#include <cstdint>

namespace LevelsMarkShape {

inline constexpr int kWidth = 9;
inline constexpr int kHeight = 11;
inline constexpr const char *kRows[kHeight] = {
    "....#....", "...#+#...", "...#+#...", "..#+++#..", "..#+++#..", ".#+++++#.",
    ".#+++++#.", "#+++++++#", "#+++++++#", "#+++++++#", "#########",
};
// Red, green, blue, alpha.
inline constexpr uint8_t kOutline[4] = {32, 32, 32, 255};
inline constexpr uint8_t kInside[4] = {240, 240, 240, 255};
inline constexpr uint8_t kClear[4] = {0, 0, 0, 0};

// The RGBA of pixel (x, y), y counted from the top.
inline const uint8_t *pixel(int x, int y)
{
    const char c = kRows[y][x];
    return c == '#' ? kOutline : c == '+' ? kInside : kClear;
}

} // namespace LevelsMarkShape
