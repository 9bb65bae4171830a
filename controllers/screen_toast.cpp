#include "controllers/screen_toast.h"

ToastPresenter windowToastPresenter() {
    return [](ToastRequest request) {
        if (ToastService* messenger = AppToast::messengerKey().current())
            messenger->present(std::move(request));
    };
}
