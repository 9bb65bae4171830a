#include "widgets/toast_overlay.h"

#include "fakes/accessibility_events.h"
#include "fakes/manual_clock.h"
#include "fakes/widget_screenshot.h"
#include "services/toast/app_toast.h"
#include "services/toast/toast_controller.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace toast_overlay_test {

namespace {

// A shown window with its toasts, on a manual clock.
struct ToastWindow {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QWidget host;
    ToastController toasts{clock};
    ToastOverlay overlay{&toasts, &host};
    explicit ToastWindow(QSize size) {
        host.resize(size);
        host.show();
    }
};

TEST(ToastOverlay, FloatsCentredOverTheBottomAndGoesWithItsToast) {
    ToastWindow window(QSize(1000, 600));
    auto& [clock, host, toasts, overlay] = window;
    EXPECT_FALSE(overlay.isVisible());

    AppToast::success(toasts, QStringLiteral("Rule saved"));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.width(), ToastOverlay::kWidth);
    EXPECT_EQ(overlay.x(), (1000 - ToastOverlay::kWidth) / 2);
    EXPECT_EQ(overlay.geometry().bottom() + 1, 600 - ToastOverlay::kBottomMargin);
    EXPECT_EQ(overlay.findChild<QLabel*>("app-toast-message")->text(), "Rule saved");
    EXPECT_FALSE(overlay.findChild<QPushButton*>("app-toast-action")->isVisible());
    const QImage shot = overlay.grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() / 2).rgb(), QColor("#2E7D32").rgb());

    host.resize(1200, 700);
    EXPECT_EQ(overlay.x(), (1200 - ToastOverlay::kWidth) / 2);

    const int oneLine = overlay.height();
    AppToast::info(toasts, QStringLiteral("A long notice ").repeated(12));
    EXPECT_GT(overlay.height(), oneLine) << "long messages wrap";
    EXPECT_EQ(overlay.geometry().bottom() + 1, 700 - ToastOverlay::kBottomMargin);

    clock->advanceSeconds(4);
    EXPECT_FALSE(overlay.isVisible());
}

TEST(ToastOverlay, TheActionButtonRunsTheCallbackAndAReplacementShowsAtOnce) {
    ToastWindow window(QSize(900, 500));
    auto& [clock, host, toasts, overlay] = window;

    int copies = 0;
    AppToast::show(toasts, QStringLiteral("The agent's command-line tool is missing."),
                   {.variant = AppToastVariant::error,
                    .duration = std::chrono::seconds(10),
                    .actionLabel = QStringLiteral("Copy command"),
                    .onAction = [&] { ++copies; }});
    auto* action = overlay.findChild<QPushButton*>("app-toast-action");
    ASSERT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), "Copy command");
    const QDir folder(screenshotFolder(QStringLiteral("shell")));
    ASSERT_TRUE(saveWidgetScreenshot(&host, folder.filePath("toast-action.png")));

    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(overlay.isVisible());

    AppToast::info(toasts, QStringLiteral("First"));
    AppToast::error(toasts, QStringLiteral("Second"));
    EXPECT_EQ(overlay.findChild<QLabel*>("app-toast-message")->text(), "Second");
}

// A screen reader hears each toast as an alert with its message, one replacing another too.
TEST(ToastOverlay, EachToastIsRaisedAsAnAlertReadByItsMessage) {
    ToastWindow window(QSize(900, 500));
    auto& [clock, host, toasts, overlay] = window;
    AccessibilityEvents heard;
    AppToast::success(toasts, QStringLiteral("Rule created"));
    AppToast::error(toasts, QStringLiteral("Could not connect GitHub"));
    EXPECT_EQ(heard.alerts(), QStringList({"Rule created", "Could not connect GitHub"}));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&overlay);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    EXPECT_EQ(face->text(QAccessible::Name), "Could not connect GitHub");
}

} // namespace

} // namespace toast_overlay_test
