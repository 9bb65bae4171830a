#include "services/toast/toast_controller.h"

#include "services/toast/app_toast.h"

ToastController::ToastController(std::shared_ptr<TimerFactory> timers, QObject* parent)
    : QObject(parent), m_timers(std::move(timers)) {}

ToastController::~ToastController() {
    AppToast::messengerKey().detach(this);
}

void ToastController::present(ToastRequest request) {
    m_expiry.reset();
    const bool staysForAction = request.actionLabel.has_value();
    const auto duration = request.duration;
    m_current = std::move(request);
    if (!staysForAction)
        m_expiry = m_timers->singleShot(duration, [this] { dismiss(); });
    emit changed();
}

void ToastController::pressAction() {
    if (!m_current || !m_current->actionLabel)
        return;
    auto action = m_current->onAction; // the action may show the next toast
    dismiss();
    if (action)
        action();
}

void ToastController::dismiss() {
    if (!m_current)
        return;
    // Not reset here: dismiss may run inside this timer's own callback.
    if (m_expiry)
        m_expiry->cancel();
    m_current.reset();
    emit changed();
}
