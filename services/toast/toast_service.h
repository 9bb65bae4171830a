#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The three kinds of passing notice, in this order.
enum class AppToastVariant { info, success, error };

// One notice: its text, its kind, how long it stays and an optional action button.
struct ToastRequest {
    QString message;
    AppToastVariant variant = AppToastVariant::info;
    std::chrono::milliseconds duration{4000};
    std::optional<QString> actionLabel = std::nullopt;
    std::function<void()> onAction = {};
};

// What shows toasts over a window. Services and controllers call it (through AppToast); the window's
// toast overlay does the showing. A new toast always replaces the one shown.
class ToastService {
  public:
    virtual ~ToastService() = default;
    virtual void present(ToastRequest request) = 0;
};
