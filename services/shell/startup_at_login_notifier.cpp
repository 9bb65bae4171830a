/*
 * Keeps the start-at-login switch in step with the system. The value begins as the stored
 * preference, `restore` replaces it with the system's answer, and `setEnabled` changes the system
 * before anything else. Both pass the result through `setState`, which tells the listener of real
 * changes only, and then write the preference.
 */
#include "services/shell/startup_at_login_notifier.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "services/shell/startup_service.h"

std::shared_ptr<StartupAtLoginNotifier>
StartupAtLoginNotifier::create(std::shared_ptr<PreferencesStore> store,
                               std::shared_ptr<StartupService> service) {
    // `std::make_shared` cannot reach the private constructor, hence the plain `new`.
    return std::shared_ptr<StartupAtLoginNotifier>(
        new StartupAtLoginNotifier(std::move(store), std::move(service)));
}

std::shared_ptr<StartupAtLoginNotifier>
StartupAtLoginNotifier::build(std::shared_ptr<PreferencesStore> store,
                              std::shared_ptr<StartupService> service) {
    auto notifier = create(std::move(store), std::move(service));
    // Started here and not in the constructor, because `shared_from_this` throws until a
    // shared_ptr owns the object.
    fireAndForget(notifier->restore(), QStringLiteral("StartupAtLoginNotifier"));
    return notifier;
}

StartupAtLoginNotifier::StartupAtLoginNotifier(std::shared_ptr<PreferencesStore> store,
                                               std::shared_ptr<StartupService> service)
    : m_store(std::move(store)), m_service(std::move(service)),
      m_state(m_store->getBool(preferenceKey).value_or(false)) {}

void StartupAtLoginNotifier::setState(bool enabled) {
    if (enabled == m_state)
        return;
    m_state = enabled;
    if (m_onChanged)
        m_onChanged(m_state);
}

QCoro::Task<void> StartupAtLoginNotifier::setEnabled(bool enabled) {
    const auto self = shared_from_this(); // kept for the length of the wait
    const auto service = m_service;
    co_await service->setEnabled(enabled);
    setState(enabled);
    m_store->setBool(preferenceKey, enabled);
}

QCoro::Task<void> StartupAtLoginNotifier::restore() {
    const auto self = shared_from_this();
    const auto service = m_service;
    try {
        const bool registered = co_await service->isEnabled();
        // With a stored true and a system answer of false, the listener hears false and the
        // preference is rewritten; equal values write nothing.
        if (registered != m_state) {
            setState(registered);
            m_store->setBool(preferenceKey, registered);
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("StartupAtLoginNotifier"),
                           QStringLiteral("Failed to reconcile start-at-login state"),
                           ErrorInfo::fromCurrentException());
    }
}
