#include "widgets/calendar_side_panel.h"

#include "fakes/await_task.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace calendar_side_panel_test {

namespace {

// Creates that wait for the gate, then succeed or fail.
struct HeldCreates {
    QStringList titles;
    ManualGate gate;
    bool fail = false;
};

QCoro::Task<bool> heldCreate(HeldCreates* creates, QString title) {
    creates->titles << title;
    co_await creates->gate.wait();
    if (creates->fail)
        throw std::runtime_error("refused");
    co_return true;
}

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
        awaitTask(std::move(again));
        EXPECT_EQ(creates.titles, QStringList{QStringLiteral("Pay rent")});
        EXPECT_EQ(field.text(), c.fieldAfter);
    }

    // Blank text is left as it is and creates nothing.
    QLineEdit field;
    field.setText(QStringLiteral("   "));
    HeldCreates creates;
    awaitTask(CalendarSidePanel::submitFieldText(
        &field, [&creates](QString title) { return heldCreate(&creates, std::move(title)); }));
    EXPECT_TRUE(creates.titles.isEmpty());
    EXPECT_EQ(field.text(), QStringLiteral("   "));
}

} // namespace

} // namespace calendar_side_panel_test
