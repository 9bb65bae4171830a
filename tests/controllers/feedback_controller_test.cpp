/*
 * Submits feedback through the panel's controller and checks what the user sees, what the local
 * store holds and, for the queued case, what the faked backend received. A submission runs from
 * the controller through the container's feedback service to the repository, so assertions wait
 * until the submit task has been awaited. The failure case swaps in a service that throws, while
 * the offline case swaps in a repository with a remote and then flushes its queue by hand.
 */
#include "controllers/feedback_controller.h"

#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "models/feedback_entry.h"
#include "services/feedback/feedback_service.h"
#include "settings_screens_graph.h"

#include <gtest/gtest.h>

namespace feedback_controller_test {

namespace {

// Reads the local store directly, so an entry counts here whether or not it was ever sent.
std::vector<FeedbackEntry> stored(AppRepository& repository) {
    return repository.localStore().get<FeedbackEntry>();
}

TEST(FeedbackController, ABlankMessageIsRefusedInThePanelAndNothingIsStored) {
    SettingsScreensGraph graph;
    FeedbackController panel(*graph.container);
    awaitTask(panel.submit("   \n "));
    EXPECT_EQ(panel.errorText(), "Please enter a message before submitting.");
    EXPECT_FALSE(panel.isSubmitted());
    EXPECT_TRUE(stored(*graph.repository).empty());
}

TEST(FeedbackController, StoresTheKindTheTrimmedMessageAndTheContextAsChosen) {
    SettingsScreensGraph graph;
    FeedbackController panel(*graph.container);
    EXPECT_EQ(panel.kind(), FeedbackCategory::bug);
    EXPECT_TRUE(panel.includeContext());
    awaitTask(panel.submit("  The tray icon blinks \n"));
    EXPECT_TRUE(panel.isSubmitted());
    EXPECT_FALSE(panel.errorText());

    // A fresh controller changes both defaults, so the two stored entries show the default and the
    // chosen values side by side. The indexes below rely on the store returning entries in the
    // order they were submitted.
    FeedbackController second(*graph.container);
    second.setKind(FeedbackCategory::idea);
    second.setIncludeContext(false);
    awaitTask(second.submit("Dark tray"));

    const auto entries = stored(*graph.repository);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "bug");
    EXPECT_EQ(entries[0].message, "The tray icon blinks");
    EXPECT_TRUE(entries[0].platform.has_value());
    EXPECT_TRUE(entries[0].appVersion.has_value());
    EXPECT_EQ(entries[1].category, "idea");
    EXPECT_FALSE(entries[1].platform);
    EXPECT_FALSE(entries[1].appVersion);
    EXPECT_FALSE(entries[1].environment);
}

TEST(FeedbackController, AFailureIsShownLoggedAndTheFormCanSendAgain) {
    SettingsScreensGraph graph(nullptr, {feedbackServiceProvider.overrideWith([](Ref&) {
                                   return std::make_shared<FeedbackService>(
                                       nullptr, [] { return std::nullopt; },
                                       []() -> QCoro::Task<FeedbackContext> {
                                           throw std::runtime_error("no package information");
                                           // Never reached, but a co_return is what makes this
                                           // lambda a coroutine: without it the exception would
                                           // leave the call itself instead of surfacing when the
                                           // task is awaited.
                                           co_return FeedbackContext{};
                                       });
                               })});
    FeedbackController panel(*graph.container);
    // Has to exist before the submission, since the warning is logged while that runs.
    LogCapture logs;
    awaitTask(panel.submit("It crashed"));
    EXPECT_EQ(panel.errorText(), "Couldn't submit feedback. Please try again.");
    EXPECT_FALSE(panel.isSubmitting());
    EXPECT_FALSE(panel.isSubmitted());
    EXPECT_TRUE(logs.contains(AppLogger::Level::warning, "[FeedbackPanel] Feedback submission failed"));
    panel.setKind(FeedbackCategory::other); // the error stays until the next press
    EXPECT_TRUE(panel.errorText());
}

// Offline under the offline-only preference: the entry is saved and queued, the panel thanks the
// user, and the entry reaches the backend once it answers.
TEST(FeedbackController, FeedbackGivenOfflineIsQueuedAndSentWhenTheBackendComesUp) {
    SettingsScreensGraph graph;
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    graph.cloud.signIn();
    // Replaces the graph's repository with one that has a remote. The panel's entry is later
    // looked up in this one, so the submission has to reach it through the container.
    graph.repository = std::make_shared<AppRepository>(
        graph.dir.filePath(QStringLiteral("synced")),
        std::make_unique<RepositoryRemote>(graph.cloud.cloud, graph.cloud.queue));
    graph.cloud.backend.dropPath("/rest/v1/feedback_entries");

    FeedbackController panel(*graph.container);
    awaitTask(panel.submit("Works offline?"));
    EXPECT_TRUE(panel.isSubmitted());
    EXPECT_FALSE(panel.errorText());
    EXPECT_EQ(stored(*graph.repository).size(), 1u);
    // The dropped path makes the first send fail, which leaves exactly one job to replay.
    ASSERT_EQ(graph.cloud.jobs().all().size(), 1u);

    graph.cloud.backend.clearFailures();
    // Forgets the failed attempt, so that the count of posts below covers the flush alone.
    graph.cloud.backend.clearRequests();
    graph.cloud.queue->stop();      // only the flush sends
    graph.clock->advanceSeconds(6); // a job is replayed once it is a few seconds old
    awaitTask(graph.repository->flushOfflineQueue());
    const auto posts = graph.cloud.backend.requestsTo("POST", "/rest/v1/feedback_entries");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].body.contains("Works offline?"));
    EXPECT_TRUE(graph.cloud.jobs().all().empty());
}

} // namespace

} // namespace feedback_controller_test
