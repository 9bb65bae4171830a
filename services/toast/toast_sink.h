#pragma once

#include "services/toast/toast_service.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// How a screen's controller asks for a toast: its kind, its text and how long it stays
// (none: the toast service's default for the kind). The application hands the toast
// service's entry point in; a screen without one shows nothing.
using ToastSink = std::function<void(AppToastVariant variant, const QString& text,
                                     std::optional<std::chrono::milliseconds> duration)>;
