#pragma once

// The window's logical sizes and their conversion to device pixels for a monitor's DPI. Qt scales
// widgets itself; the Windows message handling uses these for the minimum tracking size.

struct LogicalPoint {
    int x = 0;
    int y = 0;
};
struct LogicalSize {
    int width = 0;
    int height = 0;
};
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

constexpr LogicalPoint kMainWindowOrigin{10, 10};
constexpr LogicalSize kMainWindowSize{1280, 720};
constexpr LogicalSize kMinimumWindowSize{960, 700};
constexpr int kBaseDpi = 96;

// DPI / 96.
double ScaleForDpi(unsigned dpi);
// A logical rectangle in device pixels, each value truncated toward zero.
PixelRect ScaleToDpi(LogicalPoint origin, LogicalSize size, unsigned dpi);
// The smallest size the user can drag the window to, in device pixels.
PixelSize MinimumTrackSize(unsigned dpi);
