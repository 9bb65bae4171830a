#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/state_notifier.h"

#include <memory>

// The widths of the calendar's two side panels.
struct CalendarLayoutState {
    double leftWidth = 280;
    double rightWidth = 300;

    CalendarLayoutState copyWith(std::optional<double> left = std::nullopt,
                                 std::optional<double> right = std::nullopt) const {
        return {left.value_or(leftWidth), right.value_or(rightWidth)};
    }
    friend bool operator==(const CalendarLayoutState&, const CalendarLayoutState&) = default;
};

// Keeps the panel widths within their bounds and remembers them across runs. Never fails: a width
// that cannot be stored still applies for this run.
class CalendarLayoutNotifier : public StateNotifier<CalendarLayoutState> {
public:
    static inline const QString kLeftWidthKey = QStringLiteral("calendar_left_panel_width");
    static inline const QString kRightWidthKey = QStringLiteral("calendar_right_panel_width");
    static constexpr double kLeftMin = 220, kLeftMax = 480, kRightMin = 240, kRightMax = 480;

    explicit CalendarLayoutNotifier(std::shared_ptr<PreferencesStore> preferences);

    void setLeftWidth(double width);
    void setRightWidth(double width);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

// Built once over the process's preferences store; does not follow the refresh counter.
extern NotifierProvider<CalendarLayoutNotifier> calendarLayoutProvider;
