#pragma once

#include "services/shell/remote_config_service.h"

#include <QPointer>

#include <functional>

// "Check for Updates": this platform has no update service, so the installed version is always the
// latest. After the refresh, `notifyUpToDate` shows that (the success toast of the calling screen),
// unless the screen `context` was closed meanwhile.
QCoro::Task<void> checkForUpdatesAndNotify(QPointer<QObject> context, std::function<void(QObject*)> notifyUpToDate,
                                           RemoteConfigService& remoteConfig = RemoteConfigService::instance());
