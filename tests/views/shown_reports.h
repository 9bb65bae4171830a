/*
 * Sets up a reports page whose data is wholly under a test's control. The constructor fills
 * in-memory records, wires three controllers to them or to stored callbacks, applies the theme and
 * builds the view. A test then calls load() to supply the daily summaries and wait for the
 * sections, and calls the stored callbacks to feed the AI card and the task list. Those callbacks
 * and the tour flag refer back to this object, so it has to stay at one address while the view
 * lives.
 */
#pragma once

// The reports screen over a week of sample records (Europe/Berlin, Monday 9 March 2026, 9:00), with its
// AI card and task list fed by hand; load() gives it the week's summaries and waits for its sections.

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/memory_report_records.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/reports_view.h"

#include <QTest>

#include <functional>
#include <memory>
#include <optional>

struct ShownReports {
    // First on purpose: members are initialised in this order, and the clock below reads its local
    // time in this zone.
    TimeZoneGuard zone{"Europe/Berlin"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 9, 9, 0));
    std::shared_ptr<MemoryReportRecords> records = std::make_shared<MemoryReportRecords>();
    // Filled when the AI card's controller starts watching, and empty until then. Calling it
    // delivers a row state to the card; a later watch replaces it.
    std::function<void(const AiInsightsCardController::RowState&)> insights;
    std::function<void(const AsyncValue<ReportsTaskBlockController::TaskList>&)> tasks;
    // Set by a test that changes the range: the task controller then watches anew and gets this
    // value at once. When empty, a new watch delivers nothing until tasks is called.
    std::optional<AsyncValue<ReportsTaskBlockController::TaskList>> shownTasks;
    bool tourCompleted = false;
    // Counts completions separately from the flag, so a tour completed twice can be told from one
    // completed once.
    int tourCompletions = 0;
    // Last, so it is destroyed first, while the records and the state its callbacks use still
    // exist.
    std::unique_ptr<ReportsView> view;

    explicit ShownReports(bool dark = false) {
        const auto coding = sample::category(1, true, false, QStringLiteral("Coding"));
        const auto mail = sample::category(2, false, true, QStringLiteral("Email"));
        // Eight days, 2 to 9 March: a full week from Monday to Sunday, plus the day the clock
        // stands on.
        for (int d = 0; d < 8; ++d) {
            const DateTime day = DateTime::local(2026, 3, 2 + d);
            for (int h = 0; h < 4; ++h) {
                HourlyCategoryAggregate::Params p;
                // Seconds are added to local midnight, which gives the wall time as no clock
                // change falls in these days: h = 3 gives 12:00, the one hour that goes to mail.
                p.hour = day.addSeconds((9 + h) * 3600);
                p.category = h < 3 ? coding : mail;
                // Cycles through 900, 1200 and 1500 seconds so that neighbouring bars differ: d =
                // 1, h = 1 gives 1500, and d = 2, h = 1 gives 900 again.
                p.durationSeconds = 900 + 300 * ((d + h) % 3);
                records->aggregates.emplace_back(std::move(p));
            }
            records->sessions.push_back(sample::session(day.addSeconds(9 * 3600), 5400, coding));
            // Grows by a minute a day, from 15 minutes on the first day to 22 on the last, so the
            // days can be told apart.
            AppSession web = sample::session(day.addSeconds(12 * 3600), 900 + d * 60, mail);
            web.appName = QStringLiteral("Firefox");
            web.windowTitle = QStringLiteral("github.com - Pull requests");
            records->sessions.push_back(web);
        }

        ReportsView::Parts parts;
        ReportsController::Dependencies rd;
        rd.records = [this] { return std::static_pointer_cast<ReportRecordSource>(records); };
        rd.clock = clock;
        parts.reports = new ReportsController(std::move(rd));
        AiInsightsCardController::Dependencies ad;
        ad.watch = [this](DateTime, std::function<void(const AiInsightsCardController::RowState&)> deliver) {
            insights = std::move(deliver);
            return ProviderSubscription();
        };
        // Deleting and generating finish at once and change nothing; new card content comes only
        // through insights.
        ad.deleteRow = [](QString, QString) -> QCoro::Task<void> { co_return; };
        ad.generate = [](QString) -> QCoro::Task<void> { co_return; };
        parts.aiInsights = new AiInsightsCardController(std::move(ad));
        ReportsTaskBlockController::Dependencies td;
        td.watch =
            [this](ReportRange,
                   std::function<void(const AsyncValue<ReportsTaskBlockController::TaskList>&)> deliver) {
                tasks = std::move(deliver);
                // A read model of the next range answers at once with the tasks given last.
                if (shownTasks)
                    tasks(*shownTasks);
                return ProviderSubscription();
            };
        parts.tasks = new ReportsTaskBlockController(std::move(td));
        parts.tour = TourFlag{[this] { return tourCompleted; },
                              [this] {
                                  tourCompleted = true;
                                  ++tourCompletions;
                              }};
        ThemeApplier::applyToApplication(ThemeService::buildTheme(
            DesktopThemePlatform::windows, dark ? Brightness::dark : Brightness::light));
        view = std::make_unique<ReportsView>(std::move(parts), dark, DesktopThemePlatform::windows);
    }

    // True once the sections show.
    bool load() {
        std::vector<DailySummary> summaries;
        // Only the seven days before the clock's day, with scores rising from 50 on 2 March to 80
        // on 8 March.
        for (int d = 0; d < 7; ++d) {
            DailySummary s;
            s.date = DateTime::local(2026, 3, 2 + d);
            s.efficiencyScore = 50 + 5 * d;
            s.switchCount = 6;
            s.focusSeconds = 3600;
            summaries.push_back(s);
        }
        view->controller()->setDailySummaries(std::make_shared<const std::vector<DailySummary>>(summaries));
        // An empty list rather than none: today's sessions count as known, with nothing in them.
        view->controller()->setTodaySessions(std::make_shared<const std::vector<AppSession>>());
        // The sections come on later turns of the event loop.
        return QTest::qWaitFor([this] { return view->showsSections(); });
    }
};
