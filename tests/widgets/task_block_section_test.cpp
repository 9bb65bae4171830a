#include "widgets/task_block_section.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "i18n/locale_settings.h"
#include "services/theme/theme_service.h"
#include "widgets/task_chip.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace task_block_section_test {

namespace {

// A year's worth of rows in a short scroll area: the chips near the visible part are built, every row
// keeps its place, and scrolling builds the rows it brings into view where the stacked chips would be.
TEST(TaskBlockSection, BuildsTheChipsNearTheVisiblePartInTheirStackedPlaces) {
    std::vector<Task> tasks;
    // The first task has no end, so no second line: its chip is lower than the others.
    tasks.push_back(sample::task(QStringLiteral("open"), DateTime::local(2026, 1, 1, 8)));
    for (int i = 0; i < 400; ++i) {
        const DateTime start = DateTime::local(2026, 1, 2, 9).addDays(i);
        tasks.push_back(sample::task(QStringLiteral("t%1").arg(i), start, start.addSeconds(3600),
                                     i % 3 ? QStringLiteral("scheduled") : QStringLiteral("completed")));
    }
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(500, 400);
    auto* section = new TaskBlockSection(ReportsTaskBlockController::contentOf(tasks, *t()),
                                         ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    scroll.setWidget(section);
    scroll.show();
    processEvents();

    const std::vector<TaskChip*>& chips = section->chips();
    ASSERT_EQ(chips.size(), 401u);
    ASSERT_NE(chips[0], nullptr);
    ASSERT_NE(chips[1], nullptr);
    const int low = chips[0]->sizeHint().height();
    const int high = chips[1]->sizeHint().height();
    EXPECT_LT(low, high);
    EXPECT_EQ(section->rowsArea()->height(), low + 400 * high);
    const auto built = [&chips] {
        return std::count_if(chips.begin(), chips.end(), [](auto* c) { return c; });
    };
    EXPECT_LT(built(), 100);
    const auto placedAt = [&](std::size_t row) {
        const int top = row == 0 ? 0 : low + int(row - 1) * high;
        return QRect(0, top, section->rowsArea()->width(), row == 0 ? low : high);
    };
    for (std::size_t row : {std::size_t(0), std::size_t(1), std::size_t(2)}) {
        EXPECT_EQ(chips[row]->geometry(), placedAt(row)) << row;
        EXPECT_TRUE(chips[row]->isVisible()) << row;
    }

    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    ASSERT_NE(chips[400], nullptr);
    EXPECT_EQ(chips[400]->objectName(), QStringLiteral("task-block-chip-t399"));
    EXPECT_EQ(chips[400]->geometry(), placedAt(400));
    EXPECT_TRUE(chips[400]->isVisible());
    EXPECT_TRUE(chips[400]->options().isCompleted) << "t399, as every third";
    EXPECT_EQ(chips[200], nullptr) << "the rows scrolled past are not built";
    EXPECT_LT(built(), 150);

    // A wider area widens every chip built.
    scroll.resize(700, 400);
    processEvents();
    EXPECT_EQ(chips[0]->width(), section->rowsArea()->width());
    EXPECT_EQ(chips[400]->width(), section->rowsArea()->width());
}

} // namespace

} // namespace task_block_section_test
