#include "services/tray/tray_menu.h"

#include "i18n/translations.h"
#include "services/tray/tray_menu_keys.h"

#include "fakes/qstring_printer.h"
#include "fakes/tray_sample_tasks.h"

#include <gtest/gtest.h>

namespace tray_menu_test {

namespace {

// One line per entry: "Label <key> [off]", submenus as "Label > Sub <key>", separators as "--".
QStringList describe(const std::vector<TrayMenuItem>& menu) {
    QStringList lines;
    for (const TrayMenuItem& item : menu) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            lines << QStringLiteral("--");
            continue;
        }
        QString line = item.label;
        if (item.key)
            line += QStringLiteral(" <%1>").arg(*item.key);
        if (item.disabled)
            line += QStringLiteral(" [off]");
        if (item.kind == TrayMenuItem::Kind::submenu)
            line += QStringLiteral(" > ") + describe(item.items).join(QStringLiteral(" | "));
        lines << line;
    }
    return lines;
}

QStringList ids(const std::vector<Task>& tasks) {
    QStringList out;
    for (const Task& t : tasks)
        out << t.id.value_or(QStringLiteral("?"));
    return out;
}

const Translations& english() {
    static const Translations en;
    return en;
}

TEST(TrayMenu, WithoutTasksShowsTheEmptyLineAndNoCurrentTask) {
    TrayMenuData data{
        .isTracking = true, .tasks = {}, .now = trayTestDay(9), .trackedSeconds = 0, .focusPercent = 0};
    EXPECT_EQ(describe(buildTrayMenu(data, english())),
              (QStringList{"Tracking active [off]", "--", "Tracking controls [off]",
                           "Pause tracking <tray_toggle_tracking>",
                           "Complete current task <tray_complete_current_task> [off]", "--",
                           "Today's tasks [off]", "No tasks scheduled today [off]", "--",
                           "Create new task <tray_create_task>", "Settings <tray_settings>",
                           "Open Quarn <tray_open_app>", "--", "Quit Quarn <tray_quit>"}));
}

TEST(TrayMenu, ListsTheFirstFiveOpenTasksByStartSkippingCompletedAndUnidentified) {
    TrayMenuData data{.isTracking = false, .now = trayTestDay(9, 30)};
    data.tasks = {trayTask("t7", "Seventh", trayTestDay(15), trayTestDay(16)),
                  trayTask("t1", "First & foremost", trayTestDay(9), trayTestDay(10)),
                  trayTask("done", "Done already", trayTestDay(9, 15), trayTestDay(9, 45), "completed"),
                  trayTask(std::nullopt, "No id", trayTestDay(8), trayTestDay(8, 30)),
                  trayTask("t3", "Third", trayTestDay(11), trayTestDay(12)),
                  trayTask("t2", "Unscheduled backlog", std::nullopt, std::nullopt, "backlog"),
                  trayTask("t4", "Fourth", trayTestDay(12), trayTestDay(13)),
                  trayTask("t6", "Sixth", trayTestDay(14), trayTestDay(15)),
                  trayTask("t5", "Fifth", trayTestDay(13), trayTestDay(14))};
    const QStringList menu = describe(buildTrayMenu(data, english()));
    EXPECT_EQ(menu.mid(0, 5), (QStringList{"Tracking paused [off]", "--", "Tracking controls [off]",
                                           "Resume tracking <tray_toggle_tracking>",
                                           "Complete current task <tray_complete_current_task>"}));
    // The backlog task without a start sorts as if it started now (09:30), after the 09:00 one.
    EXPECT_EQ(menu.mid(6, 6), (QStringList{"Today's tasks [off]",
                                           "First & foremost > Mark as completed <tray_complete_task:t1>",
                                           "Unscheduled backlog > Mark as completed <tray_complete_task:t2>",
                                           "Third > Mark as completed <tray_complete_task:t3>",
                                           "Fourth > Mark as completed <tray_complete_task:t4>",
                                           "Fifth > Mark as completed <tray_complete_task:t5>"}));
    EXPECT_EQ(menu.at(12), QStringLiteral("--"));
    EXPECT_EQ(menu.size(), 18);
}

TEST(TrayMenuData, CurrentAndNextTaskFollowTheHalfOpenSpan) {
    const std::vector<Task> tasks = {trayTask("a", "A", trayTestDay(9), trayTestDay(10)),
                                     trayTask("b", "B", trayTestDay(10), trayTestDay(11)),
                                     trayTask("c", "C", trayTestDay(10, 30), trayTestDay(12)),
                                     trayTask("late", "Late", trayTestDay(13), trayTestDay(14), "completed"),
                                     trayTask("open", "No end", trayTestDay(8, 0), std::nullopt)};
    struct Case {
        DateTime now;
        std::optional<QString> current;
        std::optional<QString> next;
    };
    const Case cases[] = {
        {trayTestDay(8, 59), std::nullopt, QStringLiteral("a")},
        {trayTestDay(9), QStringLiteral("a"), QStringLiteral("b")},
        {trayTestDay(9, 59), QStringLiteral("a"), QStringLiteral("b")},
        {trayTestDay(10), QStringLiteral("b"), QStringLiteral("c")},
        {trayTestDay(10, 30), QStringLiteral("b"), std::nullopt},
        {trayTestDay(11), QStringLiteral("c"), std::nullopt},
        {trayTestDay(12), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const TrayMenuData data{.tasks = tasks, .now = c.now};
        const auto current = data.currentTask();
        const auto next = data.nextTask();
        EXPECT_EQ(current ? current->id : std::nullopt, c.current) << c.now.toIso8601().toStdString();
        EXPECT_EQ(next ? next->id : std::nullopt, c.next) << c.now.toIso8601().toStdString();
    }
    EXPECT_EQ(ids(TrayMenuData{.tasks = tasks, .now = trayTestDay(9)}.openTasks()),
              (QStringList{"open", "a", "b", "c"}));
}

TEST(TrayMenu, TitlesByMode) {
    const TrayMenuData busy{.tasks = {trayTask("a", "Write report", trayTestDay(9), trayTestDay(10)),
                                      trayTask("b", "Standup", trayTestDay(11), trayTestDay(12))},
                            .now = trayTestDay(9, 30),
                            .trackedSeconds = 7500,
                            .focusPercent = 76.06};
    const TrayMenuData idle{
        .tasks = {}, .now = trayTestDay(9, 30), .trackedSeconds = 59, .focusPercent = 75.5};
    struct Case {
        MenuBarDisplayMode mode;
        const TrayMenuData* data;
        QString title;
    };
    const Case cases[] = {
        {MenuBarDisplayMode::currentTask, &busy, "Write report"},
        {MenuBarDisplayMode::currentTask, &idle, "No active task"},
        {MenuBarDisplayMode::dailyHours, &busy, "2h 5m"},
        {MenuBarDisplayMode::dailyHours, &idle, "0m"},
        {MenuBarDisplayMode::focusPercent, &busy, "76% focus"},
        {MenuBarDisplayMode::focusPercent, &idle, "76% focus"}, // halves round away from zero
        {MenuBarDisplayMode::nextTask, &busy, "Standup"},
        {MenuBarDisplayMode::nextTask, &idle, "No upcoming task"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trayTitleFor(c.mode, *c.data, english()), c.title) << c.mode.name().toStdString();
}

TEST(TrayMenu, HoursAndMinutes) {
    const std::pair<qint64, QString> cases[] = {{0, "0m"},         {59, "0m"},       {2520, "42m"},
                                                {3599, "59m"},     {3600, "1h 0m"},  {7500, "2h 5m"},
                                                {36000, "10h 0m"}, {90061, "25h 1m"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatHoursAndMinutes(seconds), text) << seconds;
}

TEST(TrayMenuKeys, TaskIdComesOnlyFromTheCompletePrefix) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"tray_complete_task:abc", QStringLiteral("abc")}, {"tray_complete_task:", QString()},
        {"tray_complete_task:a:b", QStringLiteral("a:b")}, {"tray_complete_task", std::nullopt},
        {"tray_complete_current_task", std::nullopt},      {"TRAY_COMPLETE_TASK:abc", std::nullopt},
    };
    for (const auto& [key, id] : cases)
        EXPECT_EQ(TrayMenuKeys::taskIdFromKey(key), id) << key.toStdString();
    EXPECT_EQ(TrayMenuKeys::completeTaskPrefix.size(), 19);
}

TEST(MenuBarDisplayMode, NamesRoundTripAndUnknownNamesGiveNone) {
    for (const auto value : MenuBarDisplayMode::values())
        EXPECT_EQ(MenuBarDisplayMode::fromName(MenuBarDisplayMode(value).name()), MenuBarDisplayMode(value));
    EXPECT_EQ(MenuBarDisplayMode(MenuBarDisplayMode::focusPercent).name(), QStringLiteral("focusPercent"));
    EXPECT_FALSE(MenuBarDisplayMode::fromName(QStringLiteral("CurrentTask")).has_value());
}

} // namespace

} // namespace tray_menu_test
