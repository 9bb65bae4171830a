#include "widgets/reports_task_block.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "services/theme/theme_service.h"
#include "widgets/task_chip.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace reports_task_block_test {

namespace {

using TaskList = ReportsTaskBlockController::TaskList;

// A block over a controller whose read model answers a new range at once with `answer`, as a read model
// that has its value already does.
struct Block {
    std::function<void(const AsyncValue<TaskList>&)> deliver;
    AsyncValue<TaskList> answer = AsyncValue<TaskList>::data(
        {sample::task(QStringLiteral("a"), DateTime::local(2026, 3, 5, 9), DateTime::local(2026, 3, 5, 10)),
         sample::task(QStringLiteral("b"), DateTime::local(2026, 3, 4, 9), DateTime::local(2026, 3, 4, 10),
                      QStringLiteral("completed"))});
    ReportsTaskBlockController controller{{.watch =
                                               [this](ReportRange, auto f) {
                                                   deliver = std::move(f);
                                                   deliver(answer);
                                                   return ProviderSubscription();
                                               },
                                           .texts = {}}};
    ReportsTaskBlock block{&controller};

    Block() {
        block.setTheme(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
        block.resize(600, 400);
        block.show();
    }
    // Sections built and not yet deleted, the one shown among them.
    int sectionsBuilt() const { return int(block.findChildren<TaskBlockSection*>().size()); }
    // The turns of the event loop after a change, the deletions it asked for among them.
    static void settle() {
        processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A change that brings no new tasks (the range's read model answering at once, then the range itself
// announced) keeps the section shown: a year's chips are not laid out twice. New tasks, another look and
// a failure replace it.
TEST(ReportsTaskBlock, BuildsItsSectionOncePerDeliveryAndLook) {
    Block b;
    b.controller.setRange({DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 8, 23, 59, 59)});
    EXPECT_EQ(b.sectionsBuilt(), 1);
    TaskBlockSection* first = b.block.section();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->countLabel()->text(), QStringLiteral("2 planned \u00b7 1 completed"));
    ASSERT_EQ(first->chips().size(), 2u);
    EXPECT_EQ(first->chips()[0]->objectName(), QStringLiteral("task-block-chip-b"));
    // The content is made once and shared with the section, not copied.
    ASSERT_NE(b.controller.content(), nullptr);
    EXPECT_EQ(first->content(), b.controller.content());
    Block::settle();
    EXPECT_EQ(b.block.section(), first);

    b.deliver(AsyncValue<TaskList>::data({}));
    Block::settle();
    ASSERT_NE(b.block.section(), nullptr);
    EXPECT_NE(b.block.section(), first);
    EXPECT_EQ(b.block.section()->countLabel()->text(), QStringLiteral("0 planned \u00b7 0 completed"));
    EXPECT_EQ(b.sectionsBuilt(), 1);

    TaskBlockSection* empty = b.block.section();
    b.block.setTheme(ThemeService::buildDarkTheme(DesktopThemePlatform::windows));
    EXPECT_NE(b.block.section(), empty);

    b.deliver(AsyncValue<TaskList>::error(std::make_exception_ptr(std::runtime_error("disk I/O error"))));
    Block::settle();
    EXPECT_FALSE(b.block.errorLabel()->isHidden());
    EXPECT_EQ(b.block.errorLabel()->text(), QStringLiteral("Error: disk I/O error"));
    EXPECT_EQ(b.sectionsBuilt(), 0);
}

} // namespace

} // namespace reports_task_block_test
