/*
 * Checks the calendar's side panel, from its new-task field up to a whole calendar screen with a
 * task service behind it. PanelScreen holds that screen: a test may seed tasks, calls show() and
 * then finds widgets by object name. Changes to the connected sources reach the panel only after a
 * refresh, and settle() lets pending work finish before the widgets are read. ManualGate holds an
 * asynchronous call open, so the state before its answer can be checked as well. The later tests
 * count row widgets and compare their addresses to see which rows the list builds, keeps or
 * replaces.
 */
#include "widgets/calendar_side_panel.h"

#include "fakes/await_task.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"

#include "providers/integration_read_models.h"
#include "providers/task_read_models.h"
#include "views/shown_calendar.h"
#include "widgets/circular_spinner.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace calendar_side_panel_test {

namespace {

// Creates that wait for the gate, then succeed or fail.
struct HeldCreates {
    // Filled before the wait, so a create that is still held at the gate is already listed here.
    QStringList titles;
    ManualGate gate;
    // Read only after the gate has opened, so it decides the outcome of a create that is already
    // under way.
    bool fail = false;
};

// The title is taken by value because the coroutine goes on after the caller's expression has
// ended; `creates` has to outlive the task.
QCoro::Task<bool> heldCreate(HeldCreates* creates, QString title) {
    creates->titles << title;
    co_await creates->gate.wait();
    if (creates->fail)
        throw std::runtime_error("refused");
    co_return true;
}

// Each case submits "Pay rent", submits again while the first create is held, types something or
// nothing, and then opens the gate. Only a refusal with the field still empty brings the old text
// back; whatever was typed meanwhile wins.
TEST(CalendarSidePanel, TheNewTaskFieldIsTakenAtOnceAndGivenBackOnlyWhenStillEmpty) {
    const struct {
        const char* what;
        bool fails;
        QString typedMeanwhile;
        QString fieldAfter;
    } cases[] = {
        {"created", false, QString(), QString()},
        {"created while the next one is typed", false, QStringLiteral("Next"), QStringLiteral("Next")},
        {"refused", true, QString(), QStringLiteral("Pay rent")},
        {"refused while the next one is typed", true, QStringLiteral("Next"), QStringLiteral("Next")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit field;
        HeldCreates creates;
        creates.fail = c.fails;
        // A named lambda, so that it lives until both submits below have ended.
        const auto create = [&creates](QString title) { return heldCreate(&creates, std::move(title)); };
        field.setText(QStringLiteral("Pay rent"));
        QCoro::Task<void> submit = CalendarSidePanel::submitFieldText(&field, create);
        EXPECT_TRUE(field.text().isEmpty());
        // A second Enter during the round trip has nothing to create.
        QCoro::Task<void> again = CalendarSidePanel::submitFieldText(&field, create);
        field.setText(c.typedMeanwhile);
        creates.gate.open();
        if (c.fails)
            EXPECT_THROW(awaitTask(std::move(submit)), std::runtime_error);
        else
            awaitTask(std::move(submit));
        // The second submit has to end without an exception even where the first one was refused.
        awaitTask(std::move(again));
        // One title after two submits: the second found the field already emptied.
        EXPECT_EQ(creates.titles, QStringList{QStringLiteral("Pay rent")});
        EXPECT_EQ(field.text(), c.fieldAfter);
    }

    // Blank text is left as it is and creates nothing.
    QLineEdit field;
    field.setText(QStringLiteral("   "));
    // This gate is never opened, so the wait below can end only if no create was started.
    HeldCreates creates;
    awaitTask(CalendarSidePanel::submitFieldText(
        &field, [&creates](QString title) { return heldCreate(&creates, std::move(title)); }));
    EXPECT_TRUE(creates.titles.isEmpty());
    EXPECT_EQ(field.text(), QStringLiteral("   "));
}


// --- the panel on the calendar screen ---

DateTime at(int day, int h, int m = 0) {
    return DateTime::local(2026, 3, day, h, m);
}

// Monday 2 March 2026: a scheduled, a completed and a backlog task; `connected` are the connected
// task sources, read again at each refresh.
struct PanelScreen {
    // The lambda is called on the spot to add the source override to the caller's own ones; it is
    // mutable because it appends to its captured copy. The override keeps `this`, so a PanelScreen
    // must stay where it was built. Watching the refresh provider makes the override run again,
    // and read `connected` anew, at each refresh.
    explicit PanelScreen(std::vector<Override> extra = {})
        : calendar(at(2, 10, 15), false, [this, extra]() mutable {
              extra.push_back(connectedTaskSourcesProvider.overrideWith([this](Ref& ref) {
                  ref.watch(dashboardRefreshProvider);
                  return connected;
              }));
              return extra;
          }()) {}
    // Kept apart from the constructor, so a test can also start with no tasks; to have them in the
    // first build, call it before show().
    void seed() {
        scheduled = calendar.scheduled(QStringLiteral("Standup"), at(2, 9), at(2, 9, 30));
        completed = awaitTask(calendar.service->completeTask(
            calendar.scheduled(QStringLiteral("Inbox zero"), at(2, 8), at(2, 8, 30))));
        backlog = awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
    }
    // The caller owns the view and has to keep it: `panel` points into it, and the lookups below
    // go through `panel`.
    std::unique_ptr<CalendarView> show() {
        auto view = shownCalendar(calendar);
        panel = view->sidePanel();
        return view;
    }
    template <class T = QWidget> T* key(const QString& name) const { return panel->findChild<T*>(name); }
    // Asks for visibility relative to the panel, so hidden parents above the panel do not matter;
    // a widget that does not exist counts as not shown.
    bool shown(const QString& name) const {
        QWidget* widget = key(name);
        return widget && widget->isVisibleTo(panel);
    }
    QStringList importButtons() const {
        QStringList ids;
        // Cuts the 12 characters of "import-from-" and the 7 of "-button":
        // "import-from-github-button" gives "github".
        for (QWidget* button : panel->findChildren<QToolButton*>())
            if (button->objectName().startsWith(QStringLiteral("import-from-")) && button->isVisibleTo(panel))
                ids << button->objectName().mid(12).chopped(7);
        return ids;
    }
    // Reads only the page the stack shows now, so texts on its other pages do not mix in; several
    // labels are joined with a bar.
    QString listText() const {
        auto* stack = key<QStackedWidget>(QStringLiteral("calendar-task-list"));
        QStringList texts;
        for (QLabel* label : stack->currentWidget()->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    // Declared before `calendar`, so it exists before the graph whose override reads it and is
    // destroyed after it.
    QStringList connected;
    CalendarGraph calendar;
    // Null until show() has run.
    CalendarSidePanel* panel = nullptr;
    Task scheduled = Task({}), completed = Task({}), backlog = Task({});
};

TEST(CalendarSidePanel, SourceChoiceImportButtonsAndTheFallbackToTheOwnTasks) {
    PanelScreen s;
    s.seed();
    auto view = s.show();
    // Nothing connected: no source choice, the field, no import buttons.
    EXPECT_FALSE(s.shown(QStringLiteral("backlog-source-dropdown")));
    EXPECT_TRUE(s.shown(QStringLiteral("calendar-add-task-field")));
    EXPECT_EQ(s.importButtons(), QStringList());

    // Setting the list alone changes nothing on screen; the refresh makes the override read it
    // again.
    s.connected = {QStringLiteral("trello"), QStringLiteral("github"), QStringLiteral("gmail")};
    s.calendar.refresh();
    auto* source = s.key<QComboBox>(QStringLiteral("backlog-source-dropdown"));
    ASSERT_TRUE(source && source->isVisibleTo(s.panel));
    QStringList labels;
    for (int i = 0; i < source->count(); ++i)
        labels << source->itemText(i);
    EXPECT_EQ(labels, (QStringList{"Quarn tasks", "Trello", "GitHub", "Gmail"}));
    // Trello has no import dialog.
    EXPECT_EQ(s.importButtons(), (QStringList{"github", "gmail"}));
    EXPECT_FALSE(s.key<QToolButton>(QStringLiteral("import-from-github-button"))->icon().isNull());

    // An outside source hides the field; once it is disconnected the own tasks come back, and with
    // it connected again the source does too.
    source->activated(2);
    CalendarGraph::settle();
    // Index 2 of the four labels above is GitHub; emitting the signal stands for a choice made by
    // hand.
    EXPECT_EQ(view->controller()->data().taskSource, QStringLiteral("github"));
    EXPECT_FALSE(s.shown(QStringLiteral("calendar-add-task-field")));
    EXPECT_EQ(s.listText(), QStringLiteral("No tasks to show from this source."));
    // Trello is still connected, yet the list falls back to the own tasks and not to the next
    // source.
    s.connected = {QStringLiteral("trello")};
    s.calendar.refresh();
    EXPECT_EQ(s.key<QComboBox>(QStringLiteral("backlog-source-dropdown"))->currentText(), QStringLiteral("Quarn tasks"));
    EXPECT_TRUE(s.shown(QStringLiteral("calendar-add-task-field")));
    EXPECT_TRUE(s.key(QStringLiteral("backlog-task-") + *s.backlog.id));
    s.connected = {QStringLiteral("github")};
    s.calendar.refresh();
    EXPECT_EQ(s.key<QComboBox>(QStringLiteral("backlog-source-dropdown"))->currentText(), QStringLiteral("GitHub"));

    // Done: no source choice, the completed tasks, the field.
    static_cast<QAbstractButton*>(s.key(QStringLiteral("calendar-filter-pill-1")))->click();
    CalendarGraph::settle();
    EXPECT_FALSE(s.shown(QStringLiteral("backlog-source-dropdown")));
    EXPECT_TRUE(s.shown(QStringLiteral("calendar-add-task-field")));
    EXPECT_TRUE(s.key(QStringLiteral("backlog-task-") + *s.completed.id));
    EXPECT_FALSE(s.key(QStringLiteral("backlog-task-") + *s.backlog.id));
    // The import buttons follow the connected sources, also while the source choice itself is
    // hidden.
    EXPECT_EQ(s.importButtons(), (QStringList{"github"}));
}

// Steps the backlog provider through its states: held at the gate it is loading, then it gives an
// empty list, and after a refresh it throws.
TEST(CalendarSidePanel, TheListShowsLoadingFailureAndEmptyStates) {
    ManualGate gate;
    bool fail = false;
    PanelScreen s({backlogTasksProvider.overrideWith([&gate, &fail](Ref& ref) -> QCoro::Task<std::vector<Task>> {
        // Watched before the wait, so the dependency is in place while the provider is still held.
        ref.watch(dashboardRefreshProvider);
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("disk full");
        co_return std::vector<Task>{};
    })});
    auto view = s.show();
    auto* list = s.key<QStackedWidget>(QStringLiteral("calendar-task-list"));
    EXPECT_TRUE(list->currentWidget()->findChild<CircularSpinner*>());
    gate.open();
    CalendarGraph::settle();
    EXPECT_EQ(s.listText(), QStringLiteral("No backlog tasks yet."));
    // The gate is closed before the refresh, so the second run is held as well; `fail` is then
    // already set when that run gets past the gate.
    gate.close();
    fail = true;
    s.calendar.container().read(dashboardRefreshProvider.notifier())->triggerRefresh();
    CalendarGraph::settle();
    gate.open();
    CalendarGraph::settle();
    EXPECT_TRUE(s.listText().startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(s.listText().contains(QStringLiteral("disk full")));
    // The rest of the panel stays usable.
    EXPECT_TRUE(s.shown(QStringLiteral("calendar-add-task-field")));
}

TEST(CalendarSidePanel, ADroppedScheduledTaskGoesBackToTheBacklogAndBacklogRowsAreRefused) {
    PanelScreen s;
    s.seed();
    auto view = s.show();
    // A backlog task is in the list already, so dropping it there is refused; a completed one is
    // accepted like a scheduled one.
    EXPECT_FALSE(s.panel->acceptsTask(s.backlog));
    EXPECT_TRUE(s.panel->acceptsTask(s.completed));
    ASSERT_TRUE(s.panel->acceptsTask(s.scheduled));
    s.panel->dropTask(s.scheduled, QPoint());
    CalendarGraph::settle();
    // Read back from the service, because `s.scheduled` is a copy that still holds its old times.
    const std::optional<Task> back = awaitTask(s.calendar.service->getTaskById(*s.scheduled.id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->statusEnum(), TaskStatus::backlog);
    EXPECT_FALSE(back->scheduledStart);
    EXPECT_FALSE(back->scheduledEnd);
    EXPECT_TRUE(s.key(QStringLiteral("backlog-task-") + *s.scheduled.id));
}

TEST(CalendarSidePanel, TheMiniMonthSelectsADayOrAMonthAndKeepsTheView) {
    PanelScreen s;
    auto view = s.show();
    // Set before the clicks, so a click that changed the mode would be noticed.
    view->controller()->setMode(CalendarViewMode::week);
    CalendarGraph::settle();
    QWidget* month = s.key(QStringLiteral("calendar-mini-month"));
    ASSERT_TRUE(month);
    // Seven square columns under a 28 px header; March 2026 begins on a Sunday, so the 17th (a Tuesday)
    // is in the fourth row of days.
    const double cell = std::min((month->width() - 16) / 7.0, 30.0);
    // At a width of 280, for example, 264 / 7 is over the limit, so a cell is 30 wide and the
    // columns start at 35. The 17th, in column 2, is then clicked at x = 35 + 75 = 110 and y = 28
    // + 105 = 133. The 17th belongs to the third week (15 to 21), so one cell-high row lies
    // between the header and the first week.
    const double left = (month->width() - cell * 7) / 2;
    const QPoint day17(int(left + 2.5 * cell), int(28 + 3.5 * cell));
    QTest::mouseClick(month, Qt::LeftButton, {}, day17);
    CalendarGraph::settle();
    EXPECT_EQ(view->controller()->selectedDay(), at(17, 0));
    EXPECT_EQ(view->controller()->mode(), CalendarViewMode::week);
    // The arrows sit 10 px from either side, halfway down the 28 px header. A step selects the
    // first day of the month it reaches, so going forward and back ends on 1 March and not on the
    // 17th.
    QTest::mouseClick(month, Qt::LeftButton, {}, QPoint(month->width() - 10, 14));
    CalendarGraph::settle();
    EXPECT_EQ(view->controller()->selectedDay(), DateTime::local(2026, 4, 1));
    QTest::mouseClick(month, Qt::LeftButton, {}, QPoint(10, 14));
    CalendarGraph::settle();
    EXPECT_EQ(view->controller()->selectedDay(), DateTime::local(2026, 3, 1));
}

// Lists the row widgets that exist, in sight or not. Focus rings share the name prefix, so the
// pattern leaves them out; mid(13) drops "backlog-task-" and keeps the id.
QStringList builtRowIds(const CalendarSidePanel& panel) {
    QStringList ids;
    for (const QWidget* row : panel.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^backlog-task-(?!focus-ring-)"))))
        ids << row->objectName().mid(13);
    return ids;
}

TEST(CalendarSidePanel, ALongBacklogBuildsTheRowsInSightAndTheRestAsTheListScrolls) {
    PanelScreen s;
    for (int i = 0; i < 300; ++i)
        awaitTask(s.calendar.service->createTask(QStringLiteral("Backlog task %1").arg(i)));
    auto view = s.show();
    // First and last are taken from the controller's list, since its order is what the panel
    // shows, and not from the order of creation.
    const std::vector<Task>* backlog = view->controller()->data().ownBacklog.valueOrNull();
    ASSERT_TRUE(backlog);
    ASSERT_EQ(backlog->size(), 300u);
    const QStringList first = builtRowIds(*s.panel);
    EXPECT_GT(first.size(), 3);
    EXPECT_LT(first.size(), 60) << "not a row per task";
    EXPECT_TRUE(first.contains(*backlog->front().id));
    EXPECT_FALSE(first.contains(*backlog->back().id));

    // The list is as tall as every row: scrolled to its end, the last task is there.
    auto* list = s.key<QScrollArea>(QStringLiteral("calendar-backlog-list"));
    // The far end of the scroll range is where the last task has to be, although its row was not
    // built before.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    CalendarGraph::settle();
    const QStringList last = builtRowIds(*s.panel);
    EXPECT_LT(last.size(), 60);
    ASSERT_TRUE(last.contains(*backlog->back().id));
    // The rows at the top are let go once they are far out of sight, so the number of widgets
    // stays bounded.
    EXPECT_FALSE(last.contains(*backlog->front().id));
    QWidget* lastRow = s.key(QStringLiteral("backlog-task-") + *backlog->back().id);
    // The row's rectangle in viewport coordinates; it has to lie inside completely, as a row cut
    // off at the edge would also count as built.
    const QRect inView(lastRow->mapTo(list->viewport(), QPoint()), lastRow->size());
    EXPECT_TRUE(list->viewport()->rect().contains(inView)) << "the last row lies in sight";
}

// Counts the rows a list makes (those it has already among them) and lets go.
class RowCount : public QObject {
  public:
    // Counts direct children only, because Qt sends child events to the direct parent alone.
    // Children already there go into `made`, as no event will come for them.
    explicit RowCount(QWidget* rows)
        : made(int(rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size())) {
        rows->installEventFilter(this);
    }
    int made = 0;
    int gone = 0;

  protected:
    // A child may be half built or half destroyed when these events arrive, so it is only asked
    // whether it is a widget. Returning false lets the list handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++made;
        if (event->type() == QEvent::ChildRemoved && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++gone;
        return false;
    }
};

TEST(CalendarSidePanel, TheFirstLayoutBuildsTheRowsInSightOnceAndALaterResizeTheNewOnes) {
    PanelScreen s;
    for (int i = 0; i < 300; ++i)
        awaitTask(s.calendar.service->createTask(QStringLiteral("Backlog task %1").arg(i)));
    s.calendar.graph.preferences->setBool(QStringLiteral("has_completed_tour_calendar"), true);
    ThemeApplier::applyToApplication(ThemeService::buildTheme(DesktopThemePlatform::windows, Brightness::light),
                                     QStringLiteral("en"));
    // Built here and not with show(), because the counter has to be in place before the first
    // resize and layout. `s.panel` therefore stays null in this test, and the lookups go through
    // `view`.
    CalendarView view(new CalendarController(ScreenContext{.container = &s.calendar.container()}), false,
                      DesktopThemePlatform::windows);
    auto* list = view.findChild<QScrollArea*>(QStringLiteral("calendar-backlog-list"));
    ASSERT_TRUE(list && list->widget());
    RowCount rows(list->widget());
    view.resize(1280, 720);
    view.show();
    CalendarGraph::settle();

    // Whole rows that fit, plus one for a row cut off at the bottom: a viewport of 400 px with
    // rows of 36 px gives 11 + 1 = 12. It measures anew at each call, so it also serves the taller
    // window, and gives 0 when there is no row to measure.
    const auto inSight = [&] {
        const QWidget* first = list->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
        return first ? list->viewport()->height() / first->height() + 1 : 0;
    };
    const QStringList built = builtRowIds(*view.sidePanel());
    ASSERT_GT(inSight(), 3);
    EXPECT_EQ(rows.gone, 0) << "no row made for a size the list only passed through";
    // Together with no row gone, equal numbers mean that each row made is still in the list.
    EXPECT_EQ(rows.made, built.size()) << "each row made once";
    EXPECT_LE(built.size(), inSight() + 1) << "the rows in sight and the one below";

    // A taller window: the rows that come in sight are made.
    view.resize(1280, 1000);
    CalendarGraph::settle();
    const qsizetype taller = builtRowIds(*view.sidePanel()).size();
    EXPECT_GT(taller, built.size());
    EXPECT_GE(taller, inSight());
    EXPECT_LE(taller, inSight() + 1);
    // Growing the window only adds rows; the ones built before stay.
    EXPECT_EQ(rows.gone, 0);
}

TEST(CalendarSidePanel, TheRowsAreBuiltAgainOnlyWhenWhatTheListShowsChanged) {
    PanelScreen s;
    s.seed();
    auto view = s.show();
    const QString rowKey = QStringLiteral("backlog-task-") + *s.backlog.id;
    // A QPointer turns null when its widget is deleted, so a kept row can be told from a new one
    // even if the new one were given the same address.
    QPointer<QWidget> row = s.key(rowKey);
    ASSERT_TRUE(row);

    // Another day, another view: the screen is rebuilt, the backlog is the same.
    view->controller()->selectDay(at(5, 0));
    view->controller()->setMode(CalendarViewMode::month);
    CalendarGraph::settle();
    EXPECT_EQ(s.key(rowKey), row.data()) << "the same rows";

    // The task selected in the list: its row shows the selection.
    view->controller()->selectTask(*s.backlog.id);
    CalendarGraph::settle();
    // Here the row is replaced: the old widget is gone, and the new one comes with a focus ring.
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(s.key(QStringLiteral("backlog-task-focus-ring-") + *s.backlog.id));

    // A task added: a new list, in which the row that shows what it showed stays as it was (a screen
    // reader hears nothing of it again).
    row = s.key(rowKey);
    ASSERT_TRUE(row);
    awaitTask(s.calendar.service->createTask(QStringLiteral("Water the plants")));
    s.calendar.refresh();
    EXPECT_EQ(s.key(rowKey), row.data());
    // The seeded backlog task and the new one; the scheduled and the completed task have no row in
    // this list.
    EXPECT_EQ(builtRowIds(*s.panel).size(), 2);
}

} // namespace

} // namespace calendar_side_panel_test
