#include "providers/calendar_layout_notifier.h"

#include "providers/service_providers.h"

#include <algorithm>

namespace {

double stored(const PreferencesStore& preferences, const QString& key, double fallback) {
    if (auto value = preferences.getDouble(key))
        return *value;
    // A width written as a whole number reads back as an integer.
    if (auto value = preferences.getInt(key))
        return double(*value);
    return fallback;
}

CalendarLayoutState initialState(const PreferencesStore& preferences) {
    using N = CalendarLayoutNotifier;
    return {std::clamp(stored(preferences, N::kLeftWidthKey, 280), N::kLeftMin, N::kLeftMax),
            std::clamp(stored(preferences, N::kRightWidthKey, 300), N::kRightMin, N::kRightMax)};
}

} // namespace

CalendarLayoutNotifier::CalendarLayoutNotifier(std::shared_ptr<PreferencesStore> preferences)
    : StateNotifier<CalendarLayoutState>(initialState(*preferences)), m_preferences(std::move(preferences)) {}

void CalendarLayoutNotifier::setLeftWidth(double width) {
    const double clamped = std::clamp(width, kLeftMin, kLeftMax);
    if (clamped == state().leftWidth)
        return;
    setState(state().copyWith(clamped));
    m_preferences->setDouble(kLeftWidthKey, clamped);
}

void CalendarLayoutNotifier::setRightWidth(double width) {
    const double clamped = std::clamp(width, kRightMin, kRightMax);
    if (clamped == state().rightWidth)
        return;
    setState(state().copyWith(std::nullopt, clamped));
    m_preferences->setDouble(kRightWidthKey, clamped);
}

NotifierProvider<CalendarLayoutNotifier> calendarLayoutProvider{
    [](Ref& ref) { return std::make_shared<CalendarLayoutNotifier>(ref.read(sharedPreferencesProvider)); },
    {.name = QStringLiteral("calendarLayoutProvider")}};
