/*
 * Holds sign-in links back until start-up is over, then passes each to a handler function.
 * `receive` either queues or dispatches depending on one flag, and `open` sets that flag and
 * drains the queue through `receive`. The default handler builds a LoginCallbackHandler per link,
 * with toasts going to the window's messenger.
 */
#include "services/auth/login_link_inbox.h"

#include "platform/async/fire_and_forget.h"
#include "services/auth/login_callback_handler.h"
#include "services/repository/supabase_service.h"
#include "services/toast/app_toast.h"

#include <utility>

namespace {

const QString kLoginLinkInboxTag = QStringLiteral("Main");

// Toasts of the window-wide messenger, for work outside a screen.
void showWindowToast(AppToastVariant variant, const QString& text,
                     std::optional<std::chrono::milliseconds> duration) {
    // Without a current messenger the toast is dropped silently.
    if (ToastService* messenger = AppToast::messengerKey().current())
        AppToast::show(
            *messenger, text,
            AppToast::Options{.variant = variant, .duration = duration.value_or(AppToast::kErrorDuration)});
}

} // namespace

LoginLinkInbox::LoginLinkInbox()
    : LoginLinkInbox([](QString link) -> QCoro::Task<void> {
          // The handler is a local of this coroutine, so it lives until the awaited work is done.
          LoginCallbackHandler handler(std::make_shared<SupabaseService>(), &showWindowToast);
          co_await handler.handle(std::move(link));
      }) {}

LoginLinkInbox::LoginLinkInbox(Handle handle) : m_handle(std::move(handle)) {}

void LoginLinkInbox::receive(const QString& link) {
    if (!m_open) {
        m_waiting << link;
        return;
    }
    fireAndForget(m_handle(link), kLoginLinkInboxTag);
}

void LoginLinkInbox::open() {
    // The flag must be set before the loop, or `receive` would put every link back into the queue.
    m_open = true;
    // The list is emptied before the first link is handled, so the loop runs over a detached copy
    // that later changes to `m_waiting` cannot disturb.
    for (const QString& link : std::exchange(m_waiting, {}))
        receive(link);
}
