#include "services/repository/records_generation.h"

#include "fakes/await_task.h"

#include <gtest/gtest.h>

namespace records_generation_test {

// A job begins at every session end, dashboard rebuild and write-back: those that ended are forgotten,
// whatever their number, and a cancel still reaches the ones that run.
TEST(RecordsGenerationTest, EndedJobsAreForgottenAndRunningOnesStillHearOfACancel) {
    RecordsGeneration owner;
    RecordsGeneration::Job running = owner.begin();
    for (int i = 0; i < 1'000'000; ++i)
        (void)owner.begin();
    EXPECT_EQ(owner.runningJobs(), 1u);

    bool told = false;
    running.onCancel([&told] { told = true; });
    QCoro::Task<void> cancelling = owner.cancelAndAwait();
    EXPECT_TRUE(told);
    EXPECT_TRUE(running.superseded());
    EXPECT_FALSE(running.recordsClosing());
    EXPECT_TRUE(running.stopped());
    EXPECT_FALSE(cancelling.isReady()); // it waits for the running job
    running = RecordsGeneration::Job();
    awaitTask(std::move(cancelling));
    EXPECT_EQ(owner.runningJobs(), 0u);
    EXPECT_EQ(owner.cancels(), 1u);
}

// A clear tells the jobs the records are closing: they need not ask the owner again.
TEST(RecordsGenerationTest, AClosingOfTheRecordsIsToldApartFromACancel) {
    RecordsGeneration owner;
    RecordsGeneration::Job job = owner.begin();
    QCoro::Task<void> closing = owner.closeAndAwait();
    EXPECT_TRUE(job.recordsClosing());
    EXPECT_TRUE(job.stopped());
    job = RecordsGeneration::Job();
    awaitTask(std::move(closing));
    EXPECT_TRUE(owner.begin().recordsClosing());
}

} // namespace records_generation_test
