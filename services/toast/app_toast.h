#pragma once

#include "services/toast/toast_service.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The window-wide messenger that AppToast::showGlobal reaches: the root view attaches the window's
// toast service to it and detaches it when the window goes.
class ToastMessengerKey {
  public:
    void attach(ToastService* messenger) { m_messenger = messenger; }
    // Only the messenger that is attached is detached, so a newer one stays.
    void detach(ToastService* messenger) {
        if (m_messenger == messenger)
            m_messenger = nullptr;
    }
    ToastService* current() const { return m_messenger; }

  private:
    ToastService* m_messenger = nullptr;
};

// The one way the application tells the user about an outcome in passing. Screens pass the messenger
// of their window; work that may finish after its screen is gone uses showGlobal.
class AppToast {
  public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr std::chrono::milliseconds kErrorDuration{6000};

    struct Options {
        AppToastVariant variant = AppToastVariant::info;
        std::chrono::milliseconds duration = kDefaultDuration;
        std::optional<QString> actionLabel = std::nullopt;
        std::function<void()> onAction = {};
    };

    static void show(ToastService& messenger, const QString& message, Options options);
    static void show(ToastService& messenger, const QString& message) { show(messenger, message, Options()); }
    static void success(ToastService& messenger, const QString& message);
    static void error(ToastService& messenger, const QString& message);
    static void info(ToastService& messenger, const QString& message,
                     std::chrono::milliseconds duration = kDefaultDuration);
    // An error-coloured toast for 4 s through the window-wide messenger; nothing when there is none.
    static void showGlobal(const QString& message);

    // Created on first use; lives for the whole run.
    static ToastMessengerKey& messengerKey();
};
