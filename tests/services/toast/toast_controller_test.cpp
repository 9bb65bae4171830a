#include "services/toast/toast_controller.h"

#include "fakes/manual_clock.h"
#include "services/toast/app_toast.h"

#include <gtest/gtest.h>

#include <functional>

namespace toast_controller_test {

namespace {

using std::chrono::milliseconds;

struct Case {
    const char* what;
    std::function<void(ToastController&)> show;
    AppToastVariant variant;
    std::optional<int> lifetimeMs; // none: stays until replaced or its action is pressed
};

TEST(ToastController, EachKindStaysForItsDuration) {
    const Case cases[] = {
        {"success", [](ToastController& c) { AppToast::success(c, "Saved"); }, AppToastVariant::success,
         4000},
        {"error", [](ToastController& c) { AppToast::error(c, "Failed"); }, AppToastVariant::error, 6000},
        {"info", [](ToastController& c) { AppToast::info(c, "Note"); }, AppToastVariant::info, 4000},
        {"info with a duration", [](ToastController& c) { AppToast::info(c, "Note", milliseconds(2500)); },
         AppToastVariant::info, 2500},
        {"plain show", [](ToastController& c) { AppToast::show(c, "Note"); }, AppToastVariant::info, 4000},
        {"global", [](ToastController&) { AppToast::showGlobal("Trello could not connect"); },
         AppToastVariant::error, 4000},
        {"with an action",
         [](ToastController& c) {
             AppToast::show(c, "Tool missing",
                            {.variant = AppToastVariant::error,
                             .duration = milliseconds(10000),
                             .actionLabel = QStringLiteral("Copy command"),
                             .onAction = [] {}});
         },
         AppToastVariant::error, std::nullopt},
    };
    for (const Case& c : cases) {
        auto clock = std::make_shared<ManualClock>();
        ToastController toasts(clock);
        AppToast::messengerKey().attach(&toasts);
        c.show(toasts);
        ASSERT_TRUE(toasts.current()) << c.what;
        EXPECT_EQ(toasts.current()->variant, c.variant) << c.what;
        if (c.lifetimeMs) {
            clock->advance(milliseconds(*c.lifetimeMs - 1));
            EXPECT_TRUE(toasts.current()) << c.what;
            clock->advance(milliseconds(1));
            EXPECT_FALSE(toasts.current()) << c.what;
        } else {
            clock->advance(std::chrono::minutes(10));
            EXPECT_TRUE(toasts.current()) << c.what;
        }
    }
}

TEST(ToastController, ANewToastReplacesTheShownOneAtOnceAndKeepsItsOwnTime) {
    auto clock = std::make_shared<ManualClock>();
    ToastController toasts(clock);
    AppToast::error(toasts, "First");
    clock->advanceSeconds(5);
    AppToast::success(toasts, "Second");
    EXPECT_EQ(toasts.current()->message, "Second");
    clock->advanceSeconds(2); // the first one's 6 s have passed
    EXPECT_EQ(toasts.current()->message, "Second");
    clock->advanceSeconds(2);
    EXPECT_FALSE(toasts.current());
    EXPECT_EQ(clock->activeTimerCount(), 0);
}

TEST(ToastController, PressingTheActionRunsItAndRemovesTheToast) {
    auto clock = std::make_shared<ManualClock>();
    ToastController toasts(clock);
    int pressed = 0;
    AppToast::show(toasts, "Tool missing",
                   {.actionLabel = QStringLiteral("Copy"), .onAction = [&] { ++pressed; }});
    toasts.pressAction();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(toasts.current());
    toasts.pressAction();
    EXPECT_EQ(pressed, 1);
}

TEST(ToastController, TheGlobalToastNeedsAnAttachedWindow) {
    auto clock = std::make_shared<ManualClock>();
    {
        ToastController toasts(clock);
        AppToast::messengerKey().attach(&toasts);
        EXPECT_EQ(AppToast::messengerKey().current(), &toasts);
        ToastController other(clock);
        AppToast::messengerKey().detach(&other); // not the attached one: nothing changes
        EXPECT_EQ(AppToast::messengerKey().current(), &toasts);
    }
    EXPECT_EQ(AppToast::messengerKey().current(), nullptr) << "a window's toasts detach when it goes";
    AppToast::showGlobal("Nobody hears this"); // neither shows nor fails
}

} // namespace

} // namespace toast_controller_test
