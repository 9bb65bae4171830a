/*
 * Checks that StartupService sets up its library once before the first operation, remembers a
 * failed set-up, and translates one kind of library error. The library is a fake that lists its
 * calls, and the options come from a callback that counts its reads, so a repeated set-up would
 * show in either place.
 */
#include "services/shell/startup_service.h"

#include "services/shell/startup_unsupported_exception.h"

#include "fakes/await_task.h"
#include "fakes/fake_launch_at_login.h"
#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace startup_service_test {

namespace {

class StartupServiceTest : public ::testing::Test {
  protected:
    std::shared_ptr<FakeLaunchAtLogin> library = std::make_shared<FakeLaunchAtLogin>();
    int optionReads = 0;
    bool failOptions = false;
    // Reads failOptions when it is called, not when the service is built, so a test can still
    // switch the failure on or off.
    StartupService service{library, [this] {
                               ++optionReads;
                               if (failOptions)
                                   throw std::runtime_error("no package information");
                               return LaunchAtLoginOptions{"Quarn", "/opt/quarn", "io.quarn"};
                           }};
};

TEST_F(StartupServiceTest, TwoOperationsAtOnceSetUpOnce) {
    // Both tasks are created before either is awaited, so the second has to share the set-up of
    // the first instead of starting its own.
    auto first = service.setEnabled(true);
    auto second = service.isEnabled();
    awaitTask(std::move(first));
    EXPECT_TRUE(awaitTask(std::move(second)));
    EXPECT_EQ(optionReads, 1);
    // The order matters: set-up comes before both operations, and enable before isEnabled, which
    // is why the second task gives true.
    EXPECT_EQ(library->calls, (QStringList{"setup Quarn", "enable", "isEnabled"}));
}

TEST_F(StartupServiceTest, AFailedSetUpFailsEveryLaterOperationWithoutRetrying) {
    failOptions = true;
    EXPECT_THROW(awaitTask(service.isEnabled()), std::runtime_error);
    // The options could be read now, so the next throw can only come from the remembered failure.
    // optionReads staying at 1 confirms it.
    failOptions = false;
    EXPECT_THROW(awaitTask(service.setEnabled(true)), std::runtime_error);
    EXPECT_EQ(optionReads, 1);
    // The options failed before the library was reached, so not even its setup was called.
    EXPECT_TRUE(library->calls.isEmpty());
}

TEST_F(StartupServiceTest, AnUnsupportedSystemBecomesStartupUnsupportedException) {
    library->failWith = LaunchAtLoginError(LaunchAtLoginError::unsupportedOs, QStringLiteral("no"));
    // Caught by hand because the text is checked too. FAIL() covers the case where nothing is
    // thrown, and an exception of another type would leave the block and fail the test.
    try {
        awaitTask(service.setEnabled(true));
        FAIL() << "no failure";
    } catch (const StartupUnsupportedException& e) {
        EXPECT_STREQ(e.what(), "StartupUnsupportedException: OS version unsupported");
    }
    EXPECT_THROW(awaitTask(service.setEnabled(false)), StartupUnsupportedException);

    // Only the unsupportedOs code is translated. Other errors keep their type and code, so callers
    // can still tell them apart.
    library->failWith = LaunchAtLoginError(QStringLiteral("ACCESS_DENIED"), QStringLiteral("no"));
    try {
        awaitTask(service.setEnabled(true));
        FAIL() << "no failure";
    } catch (const LaunchAtLoginError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("ACCESS_DENIED"));
    }
}

TEST(StartupService, TheRunningProgramIsNamedByTheApplication) {
    const LaunchAtLoginOptions options = StartupService::runningProgram();
    EXPECT_EQ(options.appName, QStringLiteral("quarn-tests"));
    // Only the end of the path is compared, since the folder depends on where the tests were
    // built.
    EXPECT_TRUE(options.appPath.endsWith(QStringLiteral("/quarn_tests"))) << options.appPath.toStdString();
}

} // namespace

} // namespace startup_service_test
