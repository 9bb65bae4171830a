/*
 * Checks how a drag on the handle becomes a panel width: first the plain arithmetic of dragWidth,
 * then a press, move and release on the handle of a shown panel. In the second test the widths
 * arrive through the callback given to the constructor.
 */
#include "widgets/resizable_sidebar.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace resizable_sidebar_test {

namespace {

TEST(ResizableSidebar, DragWidthsFollowThePointerWithinBounds) {
    using E = ResizeHandleEdge;
    const struct {
        double start, x;
        E edge;
        double min, max, width;
    } cases[] = {
        {280, 50, E::trailing, 220, 480, 330}, // left panel, 50 px to the right
        {300, -50, E::leading, 240, 480, 350}, // right panel, 50 px to the left
        {280, -500, E::trailing, 220, 480, 220},
        {280, 500, E::trailing, 220, 480, 480},
    };
    // The pointer starts at 0, so x is the distance moved. A leading edge turns its sign: 300 -
    // (-50) = 350. The result is then clamped: 280 - 500 = -220 becomes 220.
    for (const auto& c : cases)
        EXPECT_EQ(ResizableSidebar::dragWidth(c.start, 0, c.x, c.edge, c.min, c.max), c.width) << c.x;
}

TEST(ResizableSidebar, TheHandleReportsWidthsFromTheStartOfEachDrag) {
    std::vector<double> reported;
    ResizableSidebar panel({220, 480, ResizeHandleEdge::trailing, QStringLiteral("left-handle")},
                           [&](double w) { reported.push_back(w); });
    panel.setContent(new QLabel(QStringLiteral("content"), &panel));
    panel.setPanelWidth(280);
    panel.resize(280, 400);
    panel.show();
    QWidget* handle = panel.findChild<QWidget*>(QStringLiteral("left-handle"));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->width(), ResizableSidebar::kHandleWidth);
    EXPECT_EQ(handle->x(), 280 - ResizableSidebar::kHandleWidth) << "a trailing handle follows the content";
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(42, 10), handle->mapToGlobal(QPointF(42, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(42, 10));
    ASSERT_EQ(reported.size(), 1u);
    // Pressed at x 2 and moved to 42, the handle adds 40 to the starting 280. The single report
    // shows that neither press nor release sends one.
    EXPECT_EQ(reported[0], 320);
}

} // namespace

} // namespace resizable_sidebar_test
