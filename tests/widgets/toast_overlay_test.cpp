/*
 * Shows toasts in a host window and checks where the overlay stands, what it says and when it
 * goes. Toasts are raised through AppToast on a controller, and the overlay built on that
 * controller reacts by showing, moving or hiding itself. Time passes only when a test advances the
 * manual clock, so a toast does not expire while a test is looking at it. Positions are compared
 * in the host's coordinates.
 */
#include "widgets/toast_overlay.h"

#include "fakes/accessibility_events.h"
#include "fakes/manual_clock.h"
#include "fakes/widget_screenshot.h"
#include "services/toast/app_toast.h"
#include "services/toast/toast_controller.h"

#include <QDir>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace toast_overlay_test {

namespace {

// A shown window with its toasts, on a manual clock.
struct ToastWindow {
    // Member order matters twice: the clock must exist before the controller that takes it, and
    // the overlay, declared last, is destroyed before the host and the controller it points to.
    // The tests also unpack the members by position.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QWidget host;
    ToastController toasts{clock};
    ToastOverlay overlay{&toasts, &host};
    explicit ToastWindow(QSize size) {
        host.resize(size);
        // A child of a hidden window never counts as visible, so the host is shown before any
        // check of the overlay.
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
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge.
    EXPECT_EQ(overlay.geometry().bottom() + 1, 600 - ToastOverlay::kBottomMargin);
    EXPECT_EQ(overlay.findChild<QLabel*>("app-toast-message")->text(), "Rule saved");
    EXPECT_FALSE(overlay.findChild<QPushButton*>("app-toast-action")->isVisible());
    const QImage shot = overlay.grab().toImage();
    // Samples the background near the right edge, clear of the message, to tell the success
    // colour.
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() / 2).rgb(), QColor("#2E7D32").rgb());

    host.resize(1200, 700);
    EXPECT_EQ(overlay.x(), (1200 - ToastOverlay::kWidth) / 2);

    const int oneLine = overlay.height();
    // 168 characters do not fit on one line; the overlay grows upwards, so its bottom margin stays
    // the same.
    AppToast::info(toasts, QStringLiteral("A long notice ").repeated(12));
    EXPECT_GT(overlay.height(), oneLine) << "long messages wrap";
    EXPECT_EQ(overlay.geometry().bottom() + 1, 700 - ToastOverlay::kBottomMargin);

    // Four seconds are enough to end a toast raised without its own duration.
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

    // The clock has not moved, so it is the click that closes the toast, after one run of the
    // callback, and not its 10-second limit.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(overlay.isVisible());

    AppToast::info(toasts, QStringLiteral("First"));
    AppToast::error(toasts, QStringLiteral("Second"));
    // The second message replaces the first without waiting for it to expire.
    EXPECT_EQ(overlay.findChild<QLabel*>("app-toast-message")->text(), "Second");
}

// A screen reader hears each toast as an alert with its message, one replacing another too.
TEST(ToastOverlay, EachToastIsRaisedAsAnAlertReadByItsMessage) {
    ToastWindow window(QSize(900, 500));
    auto& [clock, host, toasts, overlay] = window;
    // The recorder is created before the first toast so that it hears both.
    AccessibilityEvents heard;
    AppToast::success(toasts, QStringLiteral("Rule created"));
    AppToast::error(toasts, QStringLiteral("Could not connect GitHub"));
    EXPECT_EQ(heard.alerts(), QStringList({"Rule created", "Could not connect GitHub"}));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&overlay);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    // The accessible name follows the message now shown, not the first one.
    EXPECT_EQ(face->text(QAccessible::Name), "Could not connect GitHub");
}

// A toast never covers the control the keyboard is on, nor a list's current row: it floats at the top
// while they are at the bottom, and goes back down when the focus leaves them.
TEST(ToastOverlay, NeverCoversTheFocusedControlOrRow) {
    ToastWindow window(QSize(900, 500));
    auto& [clock, host, toasts, overlay] = window;
    // Qt gives keyboard focus only within the active window, so setFocus() below depends on this.
    QApplication::setActiveWindow(&host);
    QPushButton top(QStringLiteral("Top"), &host);
    top.setGeometry(20, 20, 100, 30);
    QPushButton bottom(QStringLiteral("Bottom"), &host);
    bottom.setGeometry(350, 440, 200, 40);
    QStringListModel rows({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    QListView list(&host);
    list.setModel(&rows);
    list.setGeometry(600, 150, 280, 350);
    // Children added to a window already on screen stay hidden until shown themselves.
    top.show();
    bottom.show();
    list.show();
    // Maps the rectangle, or the whole widget if none is given, into the overlay's parent before
    // testing for overlap. It is also false while the overlay is hidden.
    const auto covers = [&overlay = overlay](const QWidget& widget, QRect rect = {}) {
        if (rect.isNull())
            rect = widget.rect();
        return overlay.isVisible() && overlay.geometry().intersects(QRect(widget.mapTo(overlay.parentWidget(), rect.topLeft()), rect.size()));
    };
    bottom.setFocus();
    AppToast::success(toasts, QStringLiteral("Rule saved"));
    EXPECT_FALSE(covers(bottom)) << "over the focused button";
    top.setFocus();
    QCoreApplication::processEvents();
    EXPECT_GT(overlay.y(), 250) << "back over the bottom";
    list.setFocus();
    list.setCurrentIndex(rows.index(0));
    // Without this check a vanished toast would pass the last expectation, as a hidden overlay
    // covers nothing.
    ASSERT_TRUE(overlay.isVisible());
    list.setCurrentIndex(rows.index(int(rows.rowCount()) - 1));
    list.scrollTo(list.currentIndex());
    QCoreApplication::processEvents();
    // visualRect() is in viewport coordinates, so the viewport and not the list is handed to
    // covers().
    const QRect row = list.visualRect(list.currentIndex());
    EXPECT_FALSE(covers(*list.viewport(), row)) << "over the list's current row";
}

} // namespace

} // namespace toast_overlay_test
