#pragma once

#include "controllers/calendar/calendar_graph.h"
#include "fakes/await_task.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/calendar_view.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/task_details_panel.h"

#include <QScrollArea>
#include <QScrollBar>

#include <memory>

// The calendar screen over `calendar`'s graph, 1280 × 720 and shown, its guided tour already seen
// unless `withTour`, the grid scrolled so the morning and the afternoon are in sight.
inline std::unique_ptr<CalendarView> shownCalendar(CalendarGraph& calendar, bool dark = false,
                                                   bool withTour = false) {
    calendar.graph.preferences->setBool(QStringLiteral("has_completed_tour_calendar"), !withTour);
    ThemeApplier::applyToApplication(
        ThemeService::buildTheme(DesktopThemePlatform::windows, dark ? Brightness::dark : Brightness::light),
        QStringLiteral("en"));
    auto view = std::make_unique<CalendarView>(
        new CalendarController(ScreenContext{.container = &calendar.container()}), dark,
        DesktopThemePlatform::windows);
    view->resize(1280, 720);
    view->show();
    CalendarGraph::settle();
    view->timeGrid()->scrollArea()->verticalScrollBar()->setValue(9 * 60);
    return view;
}
