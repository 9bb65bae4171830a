#pragma once

#include "platform/prefs/preferences_store.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

// The remote configuration. This platform has none to fetch: it becomes ready at once, and the
// application shell waits for that before it shows its content.
class RemoteConfigService : public QObject {
    Q_OBJECT

public:
    RemoteConfigService() = default;
    // The one instance of the process.
    static RemoteConfigService& instance();

    bool isReady() const { return m_ready; }
    // At most once per object; holds on to the opened preferences store.
    QCoro::Task<void> initialize(std::shared_ptr<PreferencesStore> preferences);
    // Fetches nothing and tells the listeners; does not make the service ready.
    QCoro::Task<void> refresh();

signals:
    void changed();

private:
    bool m_ready = false;
    std::shared_ptr<PreferencesStore> m_preferences;
};
