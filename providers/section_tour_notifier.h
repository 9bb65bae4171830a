#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"

#include <memory>

// Whether one screen's guided tour was completed (one instance per screen, each with its own key).
class SectionTourNotifier : public StateNotifier<bool> {
public:
    SectionTourNotifier(std::shared_ptr<PreferencesStore> store, QString key);

    void completeTour();
    // Removes the key, so the screen shows its tour again.
    void resetTour();
    const QString& key() const { return m_key; }

private:
    std::shared_ptr<PreferencesStore> m_store;
    QString m_key;
};
