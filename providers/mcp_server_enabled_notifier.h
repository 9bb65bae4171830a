#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"

#include <QCoroTask>

#include <memory>

// The agent-server switch; the agent-server provider starts or stops the server as it changes.
class McpServerEnabledNotifier : public StateNotifier<bool> {
public:
    McpServerEnabledNotifier(std::shared_ptr<PreferencesStore> store, bool enabledByDefault);

    // The same value again changes and writes nothing. A store that cannot save fails the task.
    QCoro::Task<void> setEnabled(bool enabled);

private:
    std::shared_ptr<PreferencesStore> m_store;
};
