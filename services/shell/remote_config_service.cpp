/*
 * Becomes ready on the first `initialize` without fetching anything, and signals `changed` then
 * and on each `refresh`.
 */
#include "services/shell/remote_config_service.h"

#include "platform/log/app_logger.h"

RemoteConfigService& RemoteConfigService::instance() {
    static RemoteConfigService service;
    return service;
}

QCoro::Task<void> RemoteConfigService::initialize(std::shared_ptr<PreferencesStore> preferences) {
    // Nothing here waits, so ready also means initialised.
    if (m_ready)
        co_return;
    m_preferences = std::move(preferences);
    AppLogger::debug(QStringLiteral("RemoteConfigService"), QStringLiteral("Skipping — unsupported platform."));
    // Set before the signal, so a directly connected listener that asks `isReady` already sees
    // true.
    m_ready = true;
    emit changed();
}

QCoro::Task<void> RemoteConfigService::refresh() {
    emit changed();
    co_return;
}
