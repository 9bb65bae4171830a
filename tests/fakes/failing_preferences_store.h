#pragma once

#include "platform/prefs/preferences_store.h"

// Keeps values in memory but reports every write as not saved.
class FailingPreferencesStore final : public PreferencesStore {
protected:
    bool persist() override { return false; }
};
