/*
 * Follows a wrapper from its spinner page to its content as the service it was given finishes
 * initializing from an in-memory store.
 */
#include "ui/remote_config_wrapper.h"

#include "fakes/await_task.h"
#include "widgets/circular_spinner.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace remote_config_wrapper_test {

TEST(RemoteConfigWrapper, ShowsTheSpinnerPageUntilReadyThenTheSameContent) {
    RemoteConfigService service;
    auto* content = new QLabel("dashboard");
    RemoteConfigWrapper wrapper(content, service);
    wrapper.resize(400, 300);
    wrapper.show();
    EXPECT_FALSE(wrapper.isShowingChild());
    EXPECT_FALSE(content->isVisible());
    auto* spinner = wrapper.findChild<CircularSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isSpinning());

    awaitTask(service.initialize(std::make_shared<InMemoryPreferencesStore>()));
    EXPECT_TRUE(wrapper.isShowingChild());
    EXPECT_EQ(wrapper.child(), content); // no restart: the content is the one it was given
    EXPECT_TRUE(content->isVisible());
    // The spinner found earlier is read again after the switch, so the wrapper has to stop it and
    // keep it alive, not delete it with its page.
    EXPECT_FALSE(spinner->isSpinning());
}

} // namespace remote_config_wrapper_test
