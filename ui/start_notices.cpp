/*
 * Gives the start's messages to the user, as toasts or as a label in the window. showToastsOn
 * comes first: it attaches the controller that showStartToast looks up, and a toast asked for
 * before that is dropped. The other functions check their own condition and stay silent when there
 * is nothing to tell.
 */
#include "ui/start_notices.h"

#include "i18n/translations.h"
#include "platform/async/clock.h"
#include "platform/credentials/credential_store.h"
#include "services/repository/app_repository.h"
#include "services/repository/offline_queue_notice.h"
#include "services/repository/pending_clear.h"
#include "services/toast/app_toast.h"
#include "services/toast/toast_controller.h"
#include "widgets/toast_overlay.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <chrono>

namespace StartNotices {

namespace {

void showStartToast(const QString& text, AppToastVariant variant) {
    ToastService* messenger = AppToast::messengerKey().current();
    if (!messenger)
        return;
    AppToast::show(*messenger, text, AppToast::Options{.variant = variant, .duration = std::chrono::seconds(12)});
}

} // namespace

void showToastsOn(QWidget* content) {
    // One controller serves the whole run; a second call would add an overlay on other content
    // over the same controller.
    static auto* toasts = new ToastController(QtTimerFactory::shared(), qApp);
    new ToastOverlay(toasts, content);
    AppToast::messengerKey().attach(toasts);
}

void tellAboutSetAsideUploads() {
    const std::shared_ptr<AppRepository> repository = AppRepository::sharedInstance();
    if (!repository || !repository->remote())
        return;
    if (const std::optional<QString> notice = offlineQueueNotice(repository->remote()->queue()))
        showStartToast(*notice, AppToastVariant::info);
}

void tellAboutFinishedClear() {
    if (PendingClear::finishedInThisRun())
        showStartToast(t()->settings.reset_finished_at_start(), AppToastVariant::info);
}

void tellWhenCredentialsAreNotKept() {
    // The flag lives in the listener, so it outlasts this call and is kept from one failure to the
    // next.
    CredentialStore::setWriteFailureListener([told = false](const QString&) mutable {
        // A failure that comes while no messenger is attached does not set the flag, so the next
        // one can still be told.
        if (told || !AppToast::messengerKey().current())
            return;
        told = true;
        showStartToast(t()->auth.session_not_kept(), AppToastVariant::error);
    });
}

void showStartupFailure(QWidget* slot, const QString& text) {
    if (!slot)
        return;
    auto* label = new QLabel(QStringLiteral("Quarn could not start: ") + text, slot);
    label->setObjectName(QStringLiteral("startupError"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The slot needs a layout before this call; the label joins whatever it already holds.
    slot->layout()->addWidget(label);
}

} // namespace StartNotices
