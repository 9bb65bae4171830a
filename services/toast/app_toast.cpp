#include "services/toast/app_toast.h"

void AppToast::show(ToastService& messenger, const QString& message, Options options) {
    messenger.present(ToastRequest{message, options.variant, options.duration, std::move(options.actionLabel),
                                   std::move(options.onAction)});
}

void AppToast::success(ToastService& messenger, const QString& message) {
    Options options;
    options.variant = AppToastVariant::success;
    show(messenger, message, std::move(options));
}

void AppToast::error(ToastService& messenger, const QString& message) {
    Options options;
    options.variant = AppToastVariant::error;
    options.duration = kErrorDuration;
    show(messenger, message, std::move(options));
}

void AppToast::info(ToastService& messenger, const QString& message, std::chrono::milliseconds duration) {
    Options options;
    options.duration = duration;
    show(messenger, message, std::move(options));
}

void AppToast::showGlobal(const QString& message) {
    ToastService* messenger = messengerKey().current();
    if (!messenger)
        return;
    Options options;
    options.variant = AppToastVariant::error; // red, yet with the default duration
    show(*messenger, message, std::move(options));
}

ToastMessengerKey& AppToast::messengerKey() {
    static ToastMessengerKey key;
    return key;
}
