/*
 * Drives the AI insights card without a backend. `FakeInsights` supplies the card's dependencies,
 * keeps the callback the card registers for a date, and records the deletes, generations,
 * invalidations and error toasts it asks for. A test sets a date, pushes row states through the
 * stored callback and compares the resulting view. The date has to be set before the first push,
 * because that is what registers the callback. Regeneration can be held at a gate or made to fail,
 * so the state in the middle of a run can be checked too.
 */
#include "controllers/ai_insights_card_controller.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"
#include "fakes/manual_gate.h"

#include <gtest/gtest.h>

namespace ai_insights_card_controller_test {

namespace {

using Json = nlohmann::ordered_json;
using Kind = AiInsightsCardController::View::Kind;
using RowState = AiInsightsCardController::RowState;

// The read model of each date as a test drives it, and the backend calls as they were made.
struct FakeInsights {
    // Watching a date again replaces its callback. Entries stay after the card moves on to another
    // date.
    std::map<QString, std::function<void(const RowState&)>> watchers; // by date key
    std::vector<QString> invalidated;
    std::vector<std::pair<QString, QString>> deletes; // user id, date key
    std::vector<QString> generated;
    std::vector<QString> toasts;
    // Reset to `nullopt` to play a signed-out user.
    std::optional<QString> user = QStringLiteral("user-1");
    ManualGate gate;
    // Both flags are read when `generate` runs, so they must be set before `regenerate` is called.
    // With both set, the failure comes after the gate opens.
    bool holdGenerate = false;
    bool failGenerate = false;

    void push(const DateTime& date, const RowState& state) {
        // `at` throws if the card has not watched this date, so a push to the wrong day fails the
        // test instead of being lost.
        watchers.at(AiInsightsCardController::dateKey(date))(state);
    }

    QCoro::Task<void> generate(QString key) {
        // Recorded before the wait and the failure, so a call that is held or that throws still
        // counts.
        generated.push_back(key);
        if (holdGenerate)
            co_await gate.wait();
        if (failGenerate)
            throw std::runtime_error("function answered 500");
    }
    QCoro::Task<void> deleteRow(QString userId, QString key) {
        deletes.emplace_back(userId, key);
        co_return;
    }

    // The callbacks capture `this`, so the fake must outlive the card. The tests declare the fake
    // first, which makes it the last of the two to be destroyed.
    AiInsightsCardController::Dependencies dependencies() {
        AiInsightsCardController::Dependencies d;
        d.watch = [this](DateTime date, std::function<void(const RowState&)> deliver) {
            watchers[AiInsightsCardController::dateKey(date)] = std::move(deliver);
            // The subscription is a default one with no tie to `watchers`, so dropping it does not
            // stop later pushes.
            return ProviderSubscription();
        };
        d.invalidate = [this](DateTime date) {
            invalidated.push_back(AiInsightsCardController::dateKey(date));
        };
        d.currentUserId = [this] { return user; };
        d.deleteRow = [this](QString userId, QString key) {
            return deleteRow(std::move(userId), std::move(key));
        };
        d.generate = [this](QString key) { return generate(std::move(key)); };
        d.toast = [this](AppToastVariant variant, const QString& text,
                         std::optional<std::chrono::milliseconds>) {
            // Other variants are dropped, so an empty `toasts` means that no error was shown, not
            // that there was no toast at all.
            if (variant == AppToastVariant::error)
                toasts.push_back(text);
        };
        return d;
    }
};

// A row that exists. `RowState::data(std::nullopt)` is the other finished read: the day has no row
// yet.
RowState row(Json value) {
    return RowState::data(std::optional<Json>(std::move(value)));
}

// The time of day is there on purpose: 15:20 on 4 March must still give the key "2025-03-04".
const DateTime kDay = DateTime::local(2025, 3, 4, 15, 20);

TEST(AiInsightsCardController, ShowsTheStatesOfTheDaysRow) {
    FakeInsights fake;
    AiInsightsCardController card(fake.dependencies());
    card.setDate(kDay);
    EXPECT_EQ(AiInsightsCardController::dateKey(kDay), QStringLiteral("2025-03-04"));
    EXPECT_EQ(card.view().kind, Kind::loading);
    EXPECT_FALSE(card.showsRegenerate());

    struct Case {
        const char* name;
        RowState state;
        AiInsightsCardController::View view;
    };
    // The cases run in order on one card, so each also checks that the previous view is gone. The
    // full row leaves two recommendations behind, and the next case expects an empty list. The
    // expected view lists kind, error text, summary and recommendations.
    const std::vector<Case> cases = {
        {"no row: the call to action", RowState::data(std::nullopt), {Kind::callToAction, {}, {}, {}}},
        {"failed",
         RowState::error(std::make_exception_ptr(std::runtime_error("offline"))),
         {Kind::failed, QStringLiteral("Failed to load AI Insights: offline"), {}, {}}},
        {"a full row",
         row(Json{{"eod_summary", "A calm day."},
                  {"productivity_insights", Json::array({"Start early", "Batch mail"})}}),
         {Kind::row,
          {},
          QStringLiteral("A calm day."),
          {QStringLiteral("Start early"), QStringLiteral("Batch mail")}}},
        {"a row without recommendations",
         row(Json{{"eod_summary", "Short."}}),
         {Kind::row, {}, QStringLiteral("Short."), {}}},
        {"a row without summary",
         row(Json{{"productivity_insights", Json::array({"Rest"})}}),
         {Kind::row, QString(), {}, {QStringLiteral("Rest")}}},
    };
    for (const Case& c : cases) {
        fake.push(kDay, c.state);
        EXPECT_EQ(card.view(), c.view) << c.name;
        // Regenerating is offered when there is a row to replace. Without one the card shows its
        // call to action instead.
        EXPECT_EQ(card.showsRegenerate(), c.view.kind == Kind::row) << c.name;
    }

    // A read that the card did not ask for (the refresh counter) starts from the spinner again.
    fake.push(kDay, RowState::reloading(row(Json{{"eod_summary", "x"}})));
    // The reloading state still carries a row with summary "x", yet no regeneration is under way,
    // so the old content is not kept.
    EXPECT_EQ(card.view().kind, Kind::loading);
}

TEST(AiInsightsCardController, RegenerationKeepsTheContentWhileTheDayIsReadAgainAndTakesNoSecondRun) {
    FakeInsights fake;
    fake.holdGenerate = true;
    AiInsightsCardController card(fake.dependencies());
    card.setDate(kDay);
    const RowState old = row(Json{{"eod_summary", "Old summary"}});
    fake.push(kDay, old);

    // The task is kept rather than awaited: the run stops at the closed gate, which leaves time to
    // look at the card halfway through.
    auto first = card.regenerate();
    EXPECT_TRUE(card.isRegenerating());
    EXPECT_EQ(fake.invalidated, std::vector<QString>{QStringLiteral("2025-03-04")});
    // The invalidated read keeps the old row on screen.
    fake.push(kDay, RowState::reloading(old));
    EXPECT_EQ(card.view().summary, QStringLiteral("Old summary"));
    // A second press while it runs does nothing: it would delete the row the first generates.
    awaitTask(card.regenerate());
    EXPECT_EQ(fake.deletes.size(), 1u);
    EXPECT_EQ(fake.generated.size(), 1u);

    fake.gate.open();
    // The gate has to be open before this wait, or the held run could not finish.
    awaitTask(std::move(first));
    EXPECT_FALSE(card.isRegenerating());
    EXPECT_EQ(fake.deletes.front(), std::make_pair(QStringLiteral("user-1"), QStringLiteral("2025-03-04")));
    // The first invalidation came before the function was called, the second after it returned.
    EXPECT_EQ(fake.invalidated.size(), 2u) << "read again once the function answered";
    // `isRegenerating` is already false here, but the new row has not been read. The old summary
    // has to survive this second reload as well, until finished data arrives.
    fake.push(kDay, RowState::reloading(old));
    EXPECT_EQ(card.view().summary, QStringLiteral("Old summary"));
    fake.push(kDay, row(Json{{"eod_summary", "New summary"}}));
    EXPECT_EQ(card.view().summary, QStringLiteral("New summary"));
    EXPECT_TRUE(fake.toasts.empty());
}

TEST(AiInsightsCardController, AFailedGenerationShowsTheToastLogsAndLeavesNothingRunning) {
    FakeInsights fake;
    fake.failGenerate = true;
    fake.user.reset();
    LogCapture log;
    AiInsightsCardController card(fake.dependencies());
    card.setDate(kDay);
    fake.push(kDay, RowState::data(std::nullopt));

    // `generate` throws inside this run. The card turns the exception into a toast with its
    // message and a log entry, and clears the running flag.
    awaitTask(card.regenerate());
    EXPECT_FALSE(card.isRegenerating());
    // Signed out: the delete names nobody and so removes nothing.
    ASSERT_EQ(fake.deletes.size(), 1u);
    EXPECT_EQ(fake.deletes.front().first, QString());
    EXPECT_EQ(fake.toasts, std::vector<QString>{QStringLiteral("Generation failed: function answered 500")});
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[ReportsView] Failed to generate AI insights")));
    // The day is read once more, so the card shows what the backend holds.
    EXPECT_EQ(fake.invalidated.size(), 2u);
    // Nothing was pushed after the failure, so the view still rests on the last state delivered, a
    // day without a row.
    EXPECT_EQ(card.view().kind, Kind::callToAction);
}

TEST(AiInsightsCardController, ANewDateFollowsItsOwnRow) {
    FakeInsights fake;
    AiInsightsCardController card(fake.dependencies());
    card.setDate(kDay);
    fake.push(kDay, row(Json{{"eod_summary", "Tuesday"}}));
    // One day later gives the key "2025-03-05", which has its own entry in `watchers`.
    const DateTime wednesday = kDay.addDays(1);
    card.setDate(wednesday);
    // Tuesday's summary must not show under the new date while its row is still being read.
    EXPECT_EQ(card.view().kind, Kind::loading);
    fake.push(wednesday, RowState::data(std::nullopt));
    EXPECT_EQ(card.view().kind, Kind::callToAction);
}

} // namespace

} // namespace ai_insights_card_controller_test
