#pragma once

#include "platform/prefs/preferences_store.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class StartupService;

// Whether the program starts at the user's log-in, for the settings screen. The operating system's
// registration is the truth; the stored preference only lets the switch show the right value before
// `restore` has asked the system.
class StartupAtLoginNotifier : public std::enable_shared_from_this<StartupAtLoginNotifier> {
  public:
    using Listener = std::function<void(bool)>;
    static inline const QString preferenceKey = QStringLiteral("start_at_login_enabled");

    // Starts with the stored value, false when none is stored.
    static std::shared_ptr<StartupAtLoginNotifier> create(std::shared_ptr<PreferencesStore> store,
                                                          std::shared_ptr<StartupService> service);
    // As `create`, then brings the value in line with the system in the background.
    static std::shared_ptr<StartupAtLoginNotifier> build(std::shared_ptr<PreferencesStore> store,
                                                         std::shared_ptr<StartupService> service);

    bool state() const { return m_state; }
    void setOnChanged(Listener listener) { m_onChanged = std::move(listener); }

    // Registers or unregisters first; a failure reaches the caller and leaves state and preference as they
    // were.
    QCoro::Task<void> setEnabled(bool enabled);
    // Never fails: takes the system's answer when it differs; a failure is logged and changes nothing.
    QCoro::Task<void> restore();

  private:
    StartupAtLoginNotifier(std::shared_ptr<PreferencesStore> store, std::shared_ptr<StartupService> service);
    void setState(bool enabled);

    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<StartupService> m_service;
    bool m_state;
    Listener m_onChanged;
};
