#pragma once

#include <QLatin1StringView>

#include <chrono>

// The channels between the host's main window and the application code.
namespace WindowChannelProtocol {

// The application code calls, the host answers.
inline constexpr QLatin1StringView kChannel("io.quarn/window");
inline constexpr QLatin1StringView kShowWindow("showWindow");
inline constexpr QLatin1StringView kQuitApp("quitApp");
inline constexpr QLatin1StringView kGetActiveWindow("getActiveWindow");
inline constexpr QLatin1StringView kUnavailable("UNAVAILABLE");
inline constexpr QLatin1StringView kNoForegroundWindow("No foreground window");

// The host calls, the application code answers: the main window is about to close. The host
// closes the window once the application code has answered (any answer, none included).
inline constexpr QLatin1StringView kEventsChannel("io.quarn/window_events");
inline constexpr QLatin1StringView kWindowCloseRequested("windowCloseRequested");
// How long the host waits for that answer before it closes the window all the same.
inline constexpr std::chrono::milliseconds kStopAllowance{10000};

} // namespace WindowChannelProtocol
