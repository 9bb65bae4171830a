#include "services/feedback/feedback_service.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "services/telemetry/analytics_client.h"
#include "utils/argument_error.h"
#include "utils/platform_os.h"

#include "quarn_build_config.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace feedback_service_test {

namespace {

class FeedbackServiceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<AppRepository> repository = std::make_shared<AppRepository>(dir.path());
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 14, 30));
    std::optional<QString> userId = QStringLiteral("user-1");
    int contextLookups = 0;

    FeedbackService service(FeedbackService::ContextGetter context = {},
                            FeedbackService::IdGenerator newId = {}) {
        if (!context)
            context = [this]() -> QCoro::Task<FeedbackContext> {
                ++contextLookups;
                co_return FeedbackService::platformContext(QStringLiteral("https://abcd.supabase.co"));
            };
        return FeedbackService(
            repository, [this] { return userId; }, context, newId, clock);
    }
    std::vector<FeedbackEntry> stored() {
        return awaitTask(repository->get<FeedbackEntry>(ReadPolicy::localOnly));
    }
};

TEST_F(FeedbackServiceTest, StoresTheTrimmedMessageWithoutContextUnlessAsked) {
    FeedbackService feedback = service({}, [] { return QStringLiteral("fb-1"); });
    const FeedbackEntry entry = awaitTask(
        feedback.submit(FeedbackCategory::idea, false, QStringLiteral("  Dark mode for the tray\n")));

    EXPECT_TRUE(entry.primaryKey.has_value());
    EXPECT_EQ(entry.id, QStringLiteral("fb-1"));
    EXPECT_EQ(entry.userId, QStringLiteral("user-1"));
    EXPECT_EQ(entry.category, QStringLiteral("idea"));
    EXPECT_EQ(entry.message, QStringLiteral("Dark mode for the tray"));
    EXPECT_FALSE(entry.appVersion);
    EXPECT_FALSE(entry.platform);
    EXPECT_FALSE(entry.environment);
    EXPECT_EQ(entry.createdAt, clock->now());
    EXPECT_EQ(contextLookups, 0);

    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, QStringLiteral("Dark mode for the tray"));
    EXPECT_EQ(rows[0].category, QStringLiteral("idea"));
}

TEST_F(FeedbackServiceTest, ABlankMessageFailsBeforeAnythingIsStored) {
    FeedbackService feedback = service();
    for (const QString& blank : {QString(), QStringLiteral("   \n\t ")}) {
        try {
            awaitTask(feedback.submit(FeedbackCategory::bug, true, blank));
            FAIL() << "accepted " << blank.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.name(), QStringLiteral("message"));
            EXPECT_EQ(e.message(), QStringLiteral("Feedback message must not be empty"));
            EXPECT_EQ(e.invalidValue(), blank);
        }
    }
    EXPECT_EQ(contextLookups, 0);
    EXPECT_TRUE(stored().empty());
}

TEST_F(FeedbackServiceTest, TheContextNamesVersionPlatformAndBackendEnvironment) {
    userId.reset(); // signed out: stored without a user
    FeedbackService feedback = service();
    const FeedbackEntry entry =
        awaitTask(feedback.submit(FeedbackCategory::bug, true, QStringLiteral("Crash")));
    EXPECT_EQ(contextLookups, 1);
    EXPECT_FALSE(entry.userId);
    EXPECT_EQ(entry.environment, QStringLiteral("prod"));
    EXPECT_EQ(entry.platform, platformOsName());
    // The one version of the program, with its build number, as the version block states it.
    EXPECT_EQ(entry.appVersion, QStringLiteral(QUARN_APP_VERSION));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\d+$"))
                    .match(*entry.appVersion)
                    .hasMatch())
        << entry.appVersion->toStdString();
    EXPECT_EQ(AnalyticsClient::SystemProperties::current().appVersion, entry.appVersion);

    EXPECT_EQ(FeedbackService::platformContext(QStringLiteral("http://localhost:54321")).environment,
              QStringLiteral("dev"));
    EXPECT_EQ(awaitTask(FeedbackService::collectPlatformContext()).appVersion, entry.appVersion);
}

TEST_F(FeedbackServiceTest, TwoSubmissionsOfOneTextAreTwoEntries) {
    FeedbackService feedback(repository, [] { return std::nullopt; }); // the default id generator and clock
    const FeedbackEntry first =
        awaitTask(feedback.submit(FeedbackCategory::other, false, QStringLiteral("Thanks")));
    const FeedbackEntry second =
        awaitTask(feedback.submit(FeedbackCategory::other, false, QStringLiteral("Thanks")));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(FeedbackServiceTest, AFailedContextLookupFailsTheSubmissionAndStoresNothing) {
    FeedbackService feedback = service([]() -> QCoro::Task<FeedbackContext> {
        throw std::runtime_error("package information unavailable");
        co_return FeedbackContext();
    });
    EXPECT_THROW(awaitTask(feedback.submit(FeedbackCategory::bug, true, QStringLiteral("Crash"))),
                 std::runtime_error);
    EXPECT_TRUE(stored().empty());
}

} // namespace

} // namespace feedback_service_test
