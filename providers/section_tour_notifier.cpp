/*
 * Keeps one flag under the given key, false when nothing is stored; completing the tour stores
 * true, while resetting removes the key, which the next construction reads as false.
 */
#include "providers/section_tour_notifier.h"

#include "platform/prefs/preferences_write_error.h"

SectionTourNotifier::SectionTourNotifier(std::shared_ptr<PreferencesStore> store, QString key)
    : StateNotifier<bool>(store->getBool(key).value_or(false)), m_store(std::move(store)), m_key(std::move(key)) {}

QCoro::Task<void> SectionTourNotifier::completeTour() {
    setState(true);
    requireSaved(m_store->setBool(m_key, true), m_key);
    co_return;
}

QCoro::Task<void> SectionTourNotifier::resetTour() {
    setState(false);
    requireSaved(m_store->remove(m_key), m_key);
    co_return;
}
