#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"

#include <QCoroTask>

#include <memory>

// Whether one screen's guided tour was completed (one instance per screen, each with its own key).
class SectionTourNotifier : public StateNotifier<bool> {
public:
    SectionTourNotifier(std::shared_ptr<PreferencesStore> store, QString key);

    // Asynchronous like every setting's change, so that a store that cannot save fails the returned
    // task (logged by whoever starts it) rather than the screen that called it.
    QCoro::Task<void> completeTour();
    // Removes the key, so the screen shows its tour again.
    QCoro::Task<void> resetTour();
    const QString& key() const { return m_key; }

private:
    std::shared_ptr<PreferencesStore> m_store;
    QString m_key;
};
