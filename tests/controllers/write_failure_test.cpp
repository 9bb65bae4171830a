#include "controllers/write_failure.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/channel/platform_exception.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace write_failure_test {

namespace {

// What the screen says of a change that could not be stored: the disk's refusal in plain words, a
// user-facing error by its message (never its text for the log), nothing for a cloud refusal (the
// change stays queued).
TEST(LocalWriteFailureReason, SaysWhyInTheUsersWords) {
    const auto reason = [](auto error) { return localWriteFailureReason(std::make_exception_ptr(error)); };
    EXPECT_EQ(reason(SqliteError(SQLITE_FULL, "database or disk is full")),
              std::optional<QString>(t()->preferences.storage_problem_disk_full()));
    EXPECT_EQ(reason(PlatformException(QStringLiteral("io"), QStringLiteral("The folder is read-only"))),
              std::optional<QString>(QStringLiteral("The folder is read-only")));
    EXPECT_EQ(reason(CloudError(500, QStringLiteral("refused"))), std::nullopt);
    EXPECT_EQ(localWriteFailureReason(nullptr), std::nullopt);
}

} // namespace

} // namespace write_failure_test
