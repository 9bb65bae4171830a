#include "controllers/calendar/backlog_import_controller.h"

#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_task_import_integration.h"
#include "providers/integration_read_models.h"
#include "providers/service_providers.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace backlog_import_controller_test {

namespace {

ExternalTaskCard card(const char* id, std::optional<QString> context = std::nullopt) {
    ExternalTaskCard c;
    c.id = QString::fromLatin1(id);
    c.title = QStringLiteral("Card ") + c.id;
    c.provider = QStringLiteral("github");
    c.context = std::move(context);
    return c;
}

// The GitHub cards come from a recording import integration; imports are recorded and, while `hold`
// is set, wait for the gate.
struct ImportGraph {
    std::shared_ptr<RecordingTaskImportIntegration> github =
        std::make_shared<RecordingTaskImportIntegration>();
    std::set<QString> imported;
    QStringList importedNow;
    int refreshes = 0;
    bool hold = false;
    std::optional<QString> failOn; // the card whose import fails
    QPromise<void> gate;
    ProviderContainer container{std::vector<Override>{
        githubImportableCardsProvider.overrideWith([this](Ref& ref) {
            ref.watch(dashboardRefreshProvider);
            return github->fetchImportableCards();
        }),
        githubImportedCardIdsProvider.overrideWith([this](Ref& ref) -> QCoro::Task<std::set<QString>> {
            ref.watch(dashboardRefreshProvider);
            co_return imported;
        }),
    }};

    std::unique_ptr<BacklogImportController> open() {
        BacklogImportController::Importer importer{
            [this](ExternalTaskCard c) -> QCoro::Task<void> {
                importedNow << c.id;
                if (c.id == failOn)
                    throw std::runtime_error("The local store cannot be written");
                if (hold) {
                    QFuture<void> opened = gate.future();
                    co_await opened;
                }
                imported.insert(c.id);
            },
            [this] {
                ++refreshes;
                container.read(dashboardRefreshProvider.notifier())->triggerRefresh();
            }};
        auto controller = std::make_unique<BacklogImportController>(*BacklogImportSources::find("github"),
                                                                    ScreenContext{&container}, importer);
        settle();
        return controller;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

QStringList describe(const std::vector<BacklogImportController::Row>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.id + (row.checked ? "+" : "-") + (row.imported ? "i" : "") + ":" + row.subtitle;
    return out;
}

} // namespace

TEST(BacklogImportController, RowsShowTheCardsImportedAndChecked) {
    ImportGraph g;
    g.github->cards = {card("1", QStringLiteral("org/repo")), card("2"),
                       card("3", QStringLiteral("org/app"))};
    g.imported = {QStringLiteral("3")};
    auto c = g.open();
    ASSERT_EQ(c->body(), BacklogImportController::Body::list);
    EXPECT_EQ(describe(c->rows()), (QStringList{"1-:org/repo", "2-:", "3+i:Imported"}));
    EXPECT_FALSE(c->canImport());
    c->setChecked(QStringLiteral("2"), true);
    EXPECT_TRUE(c->canImport());
    EXPECT_EQ(describe(c->rows())[1], QStringLiteral("2+:"));
    c->setChecked(QStringLiteral("2"), false);
    EXPECT_FALSE(c->canImport());
}

TEST(BacklogImportController, EmptyFailedAndDisconnectedLists) {
    ImportGraph g;
    EXPECT_EQ(g.open()->body(), BacklogImportController::Body::empty);
    g.github->failure = TaskImportException(TaskImportErrorType::offline, QStringLiteral("No network"));
    g.container.read(dashboardRefreshProvider.notifier())->triggerRefresh();
    auto c = g.open();
    EXPECT_EQ(c->body(), BacklogImportController::Body::error);
    EXPECT_TRUE(c->errorText().contains(QStringLiteral("No network")));
}

TEST(BacklogImportController, ImportsInListOrderThenRefreshesOnce) {
    ImportGraph g;
    g.github->cards = {card("1"), card("2"), card("3")};
    auto c = g.open();
    int finished = 0;
    QObject::connect(c.get(), &BacklogImportController::finished, [&] { ++finished; });
    c->setChecked(QStringLiteral("3"), true);
    c->setChecked(QStringLiteral("1"), true);
    awaitTask(c->importSelected());
    EXPECT_EQ(g.importedNow, (QStringList{"1", "3"}));
    EXPECT_EQ(g.refreshes, 1);
    EXPECT_EQ(finished, 1);
    // A second press after the import starts nothing.
    awaitTask(c->importSelected());
    EXPECT_EQ(g.importedNow.size(), 2);
    // The list the read models give after the refresh shows them imported, without a new fetch by
    // the dialog itself.
    g.settle();
    EXPECT_EQ(describe(c->rows()), (QStringList{"1+i:Imported", "2-:", "3+i:Imported"}));
}

TEST(BacklogImportController, AClosedDialogsImportCompletesAndRefreshesOnce) {
    ImportGraph g;
    g.github->cards = {card("1"), card("2"), card("3")};
    g.gate.start();
    g.hold = true;
    auto c = g.open();
    bool finishedAfterClose = false;
    c->setChecked(QStringLiteral("1"), true);
    c->setChecked(QStringLiteral("2"), true);
    QCoro::Task<void> import = c->importSelected();
    EXPECT_FALSE(c->canImport()); // disabled before anything is awaited
    g.settle();
    EXPECT_EQ(g.importedNow, (QStringList{"1"}));
    QObject::connect(c.get(), &BacklogImportController::finished, [&] { finishedAfterClose = true; });
    c.reset(); // the dialog is closed during the import
    g.hold = false;
    g.gate.finish();
    awaitTask(std::move(import));
    EXPECT_EQ(g.importedNow, (QStringList{"1", "2"}));
    EXPECT_EQ(g.refreshes, 1);
    EXPECT_FALSE(finishedAfterClose);
}

TEST(BacklogImportController, AFailedImportRefreshesSaysWhyAndCanBeTriedAgain) {
    ImportGraph g;
    g.github->cards = {card("1"), card("2"), card("3")};
    auto c = g.open();
    int finished = 0;
    QObject::connect(c.get(), &BacklogImportController::finished, [&] { ++finished; });
    for (const char* id : {"1", "2", "3"})
        c->setChecked(QString::fromLatin1(id), true);
    g.failOn = QStringLiteral("2");
    EXPECT_THROW(awaitTask(c->importSelected()), std::runtime_error);
    // The walk stopped at the failing card; the one before it is stored and shows after the refresh.
    EXPECT_EQ(g.importedNow, (QStringList{"1", "2"}));
    EXPECT_EQ(g.refreshes, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(c->canImport());
    EXPECT_EQ(c->importErrorText(), QStringLiteral("The local store cannot be written"));
    g.settle();
    EXPECT_EQ(describe(c->rows()), (QStringList{"1+i:Imported", "2+:", "3+:"}));

    // Tried again, it goes through and the dialog closes.
    g.failOn.reset();
    awaitTask(c->importSelected());
    EXPECT_EQ(g.importedNow, (QStringList{"1", "2", "1", "2", "3"}));
    EXPECT_EQ(g.refreshes, 2);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(c->importErrorText().isEmpty());
}

} // namespace backlog_import_controller_test
