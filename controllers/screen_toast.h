#pragma once

#include "services/toast/app_toast.h"
#include "services/toast/toast_service.h"

#include <functional>

// How the preferences and settings screens' controllers ask for a toast: a whole request, so that a
// toast with an action (copy a command) goes the same way. A screen without one shows nothing.
using ToastPresenter = std::function<void(ToastRequest)>;

// The variants with the durations of AppToast.success, AppToast.error and AppToast.info.
inline ToastRequest successToast(QString text) {
    return ToastRequest{std::move(text), AppToastVariant::success, AppToast::kDefaultDuration};
}
inline ToastRequest errorToast(QString text) {
    return ToastRequest{std::move(text), AppToastVariant::error, AppToast::kErrorDuration};
}
inline ToastRequest infoToast(QString text) {
    return ToastRequest{std::move(text), AppToastVariant::info, AppToast::kDefaultDuration};
}

// The presenter of the window-wide messenger; nothing while no window shows toasts.
ToastPresenter windowToastPresenter();
