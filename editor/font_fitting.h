#pragma once

namespace quenmoor {

// The window's rectangles are fixed (window_layout.h). Each view keeps the user's font where
// every text fits in them, and otherwise makes it smaller, for every control alike, so the window
// looks of one piece; never smaller than this.
inline constexpr int kSmallestFontPoints = 5;

// The size a view's font takes: `wanted` when `fits(wanted)`, else the largest size below it
// that fits, going down one step at a time, and `smallest` when none above it fits (a font too
// small to read is still better than a window without text). A size is counted in whatever
// steps the view measures in (quarter points, pixels); `fits(size)` is the view's own question,
// answered by measuring each control's text at that size. A `wanted` already at or below
// `smallest` is kept as it is.
template <typename Fits> [[nodiscard]] int fittingFontSize(int wanted, int smallest, Fits&& fits) {
    int size = wanted;
    while (size > smallest && !fits(size))
        --size;
    return size;
}

} // namespace quenmoor
