/*
 * Keeps an on/off setting: the constructor takes the stored value or else the given default, and a
 * change sets the state before it writes the store.
 */
#include "providers/mcp_server_enabled_notifier.h"

#include "platform/prefs/preferences_write_error.h"
#include "storage/preference_keys.h"

// The base is initialised before the members, so `store` is read before it is moved from.
McpServerEnabledNotifier::McpServerEnabledNotifier(std::shared_ptr<PreferencesStore> store, bool enabledByDefault)
    : StateNotifier<bool>(store->getBool(PreferenceKeys::mcpServerEnabled).value_or(enabledByDefault)),
      m_store(std::move(store)) {}

QCoro::Task<void> McpServerEnabledNotifier::setEnabled(bool enabled) {
    if (enabled == state())
        co_return;
    setState(enabled);
    requireSaved(m_store->setBool(PreferenceKeys::mcpServerEnabled, enabled), PreferenceKeys::mcpServerEnabled);
}
