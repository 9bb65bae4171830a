/*
 * Awaits the refresh, then notifies only if the QPointer shows that the screen still exists.
 */
#include "services/shell/update_check.h"

QCoro::Task<void> checkForUpdatesAndNotify(QPointer<QObject> context, std::function<void(QObject*)> notifyUpToDate,
                                           RemoteConfigService& remoteConfig) {
    co_await remoteConfig.refresh();
    if (context)
        notifyUpToDate(context.data());
}
