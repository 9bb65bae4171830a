/*
 * Drives the task details panel as a user would, through its drop-downs and picker dialogs, and
 * then reads the task back from the service to see what was stored. The fixture builds a calendar
 * with a fixed clock, schedules one task and takes the panel from the view. Each change has to
 * settle before the stored task is read.
 */
#include "widgets/task_details_panel.h"

#include "fakes/qstring_printer.h"
#include "providers/activity_read_models.h"
#include "views/shown_calendar.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/time_picker_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace task_details_panel_test {

namespace {

DateTime at(int day, int h, int m = 0) {
    return DateTime::local(2026, 3, day, h, m);
}

Category category(int id, const char* name) {
    Category c;
    c.id = id;
    c.displayName = QString::fromLatin1(name);
    c.colorHex = QStringLiteral("#4caf50");
    return c;
}

// Monday 2 March 2026 at 10:15, "Design review" from 10:00 to 10:50 shown in the panel, two categories.
class TaskDetailsPanelTest : public ::testing::Test {
  protected:
    // The order matters: the task is scheduled before the view is built, and the panel belongs to
    // the view, so it is only borrowed here.
    void SetUp() override {
        task = calendar.scheduled(QStringLiteral("Design review"), at(2, 10), at(2, 10, 50));
        view = shownCalendar(calendar);
        panel = view->detailsPanel();
    }
    // Finds a child by object name and type; the result is null if either does not match.
    template <class T = QWidget> T* key(const char* name) const {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }
    QStringList items(const char* name) const {
        QStringList texts;
        auto* choice = key<QComboBox>(name);
        for (int i = 0; i < choice->count(); ++i)
            texts << choice->itemText(i);
        return texts;
    }
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so it is emitted by hand. A missing text fails the assertion, but that leaves only
    // this helper and the test goes on.
    void pick(const char* name, const QString& text) {
        auto* choice = key<QComboBox>(name);
        const int index = choice->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        choice->setCurrentIndex(index);
        emit choice->activated(index);
        CalendarGraph::settle();
    }
    // Reads the task afresh instead of using the fixture's copy, which keeps the values from
    // SetUp. The task must exist, as the result is dereferenced unchecked.
    Task stored() { return *awaitTask(calendar.service->getTaskById(*task.id)); }
    // Looks for a visible dialog because a closed one may still be a child of the panel. Null
    // means that none is open.
    template <class Dialog> Dialog* openDialog() const {
        for (Dialog* dialog : panel->findChildren<Dialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    CalendarGraph calendar{at(2, 10, 15), false,
                           {categoriesProvider.overrideWith([](Ref&) -> QCoro::Task<std::vector<Category>> {
                               co_return std::vector<Category>{category(1, "Deep work"), category(2, "Meetings")};
                           })}};
    Task task = Task({});
    // Declared after the calendar, so the view is destroyed before the graph it was built from.
    std::unique_ptr<CalendarView> view;
    TaskDetailsPanel* panel = nullptr;
};

} // namespace

TEST_F(TaskDetailsPanelTest, TheChoicesOfferWhatTheTaskAllowsAndStoreThroughTheScreen) {
    EXPECT_EQ(items("task-details-status-dropdown"), (QStringList{"Scheduled", "Backlog", "Completed"}));
    EXPECT_EQ(items("task-details-planned-dropdown"),
              (QStringList{"15m", "30m", "45m", "50m", "1h", "1h 30m", "2h", "3h", "4h"}));
    EXPECT_EQ(key<QComboBox>("task-details-planned-dropdown")->currentText(), QStringLiteral("50m"));
    EXPECT_EQ(items("task-details-category-dropdown"), (QStringList{"None", "Deep work", "Meetings"}));

    // The start stays at 10:00 and only the end moves, from 10:50 to 11:00.
    pick("task-details-planned-dropdown", QStringLiteral("1h"));
    EXPECT_EQ(stored().scheduledEnd, at(2, 11));
    pick("task-details-category-dropdown", QStringLiteral("Meetings"));
    ASSERT_TRUE(stored().category);
    EXPECT_EQ(stored().category->id, 2);
    EXPECT_EQ(key<QComboBox>("task-details-category-dropdown")->currentText(), QStringLiteral("Meetings"));

    // Completed: offered first, no complete button, the planned length only shown.
    pick("task-details-status-dropdown", QStringLiteral("Completed"));
    EXPECT_EQ(stored().statusEnum(), TaskStatus::completed);
    // The current status comes first, so the order differs from the list offered while the task
    // was scheduled.
    EXPECT_EQ(items("task-details-status-dropdown"), (QStringList{"Completed", "Backlog", "Scheduled"}));
    // isVisibleTo asks whether the button would show if the panel did, so the answer does not
    // depend on the windows around it.
    EXPECT_FALSE(key("task-details-complete-button")->isVisibleTo(panel));
    EXPECT_FALSE(key("task-details-planned-dropdown")->isVisibleTo(panel));
    // Back to the backlog: both times go.
    pick("task-details-status-dropdown", QStringLiteral("Backlog"));
    EXPECT_EQ(stored().statusEnum(), TaskStatus::backlog);
    EXPECT_FALSE(stored().scheduledStart);
}

TEST_F(TaskDetailsPanelTest, TheDateAndTwoTimesArePickedInTurnAndAnEndBeforeTheStartTakesFifteenMinutes) {
    QWidget* area = key("task-details-datetime");
    ASSERT_TRUE(area && area->isVisibleTo(panel));
    // A cancelled picker changes nothing.
    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
    ASSERT_TRUE(openDialog<DatePickerDialog>());
    openDialog<DatePickerDialog>()->reject();
    CalendarGraph::settle();
    // Rejecting the date ends the whole sequence: no time picker follows and the start stays as it
    // was.
    EXPECT_FALSE(openDialog<TimePickerDialog>());
    EXPECT_EQ(stored().scheduledStart, at(2, 10));

    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
    auto* date = openDialog<DatePickerDialog>();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->date(), QDate(2026, 3, 2));
    date->setDate(QDate(2026, 3, 5));
    date->accept();
    // The first time picker is expected as soon as the date is accepted; the second is looked up
    // after settling.
    auto* from = openDialog<TimePickerDialog>();
    ASSERT_TRUE(from);
    EXPECT_EQ(from->time(), QTime(10, 0));
    from->setTime(QTime(14, 0));
    from->accept();
    CalendarGraph::settle();
    auto* to = openDialog<TimePickerDialog>();
    ASSERT_TRUE(to);
    // The end picker opens with the task's old end, 10:50, even though 14:00 has just been chosen
    // as the start.
    EXPECT_EQ(to->time(), QTime(10, 50));
    to->setTime(QTime(13, 0));
    to->accept();
    CalendarGraph::settle();
    EXPECT_EQ(stored().scheduledStart, at(5, 14));
    // 13:00 on the 5th lies before the new start of 14:00, so the end becomes 14:00 plus 15
    // minutes. The chosen date applies to both times.
    EXPECT_EQ(stored().scheduledEnd, at(5, 14, 15));

}

} // namespace task_details_panel_test
