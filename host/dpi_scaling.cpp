#include "host/dpi_scaling.h"

double ScaleForDpi(unsigned dpi) { return static_cast<double>(dpi) / kBaseDpi; }

PixelRect ScaleToDpi(LogicalPoint origin, LogicalSize size, unsigned dpi) {
    const double scale = ScaleForDpi(dpi);
    return {static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
            static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)};
}

PixelSize MinimumTrackSize(unsigned dpi) {
    const double scale = ScaleForDpi(dpi);
    return {static_cast<int>(kMinimumWindowSize.width * scale), static_cast<int>(kMinimumWindowSize.height * scale)};
}
