#include "widgets/wrap_row_layout.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace wrap_row_layout_test {

namespace {

QWidget* box(QWidget* parent, int width, int height) {
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
}

} // namespace

TEST(WrapRowLayout, ItemsSpreadToBothEndsAndWrapWhenTheWidthRunsOut) {
    const struct {
        const char* what;
        int width;
        bool spread;
        std::vector<QPoint> at;
        int height;
    } cases[] = {
        // 100 + 8 + 60 + 8 + 40 = 216 fit in 300: the free 84 px go into the two gaps.
        {"spread on one line", 300, true, {{0, 0}, {150, 10}, {260, 5}}, 40},
        {"at the start", 300, false, {{0, 0}, {108, 10}, {176, 5}}, 40},
        // 176 fit, the third wraps below with 8 px between the lines; a lone item stands at the start.
        {"wrapped", 200, true, {{0, 0}, {140, 10}, {0, 48}}, 78},
        {"one per line", 100, true, {{0, 0}, {0, 48}, {0, 76}}, 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto* layout = new WrapRowLayout(&host, 8, 8, c.spread);
        QWidget* items[] = {box(&host, 100, 40), box(&host, 60, 20), box(&host, 40, 30)};
        for (QWidget* item : items)
            layout->addWidget(item);
        EXPECT_EQ(layout->heightForWidth(c.width), c.height);
        layout->setGeometry(QRect(0, 0, c.width, c.height));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(items[i]->pos(), c.at[i]) << i;
    }
}

// A row that must not widen what holds it asks only for its widest item; either way it can shrink to that.
TEST(WrapRowLayout, AsksForAllItemsOnOneLineOrOnlyForItsWidest) {
    for (const bool oneLine : {true, false}) {
        SCOPED_TRACE(oneLine ? "one line" : "widest item");
        QWidget host;
        auto* layout = new WrapRowLayout(&host, 8, 8);
        layout->setPrefersOneLine(oneLine);
        for (const QSize size : {QSize(100, 40), QSize(60, 20), QSize(40, 30)})
            layout->addWidget(box(&host, size.width(), size.height()));
        QWidget* hidden = box(&host, 300, 50);
        hidden->hide(); // takes no room
        layout->addWidget(hidden);
        EXPECT_EQ(layout->sizeHint(), oneLine ? QSize(216, 40) : QSize(100, 40));
        EXPECT_EQ(layout->minimumSize(), QSize(100, 40));
    }
}

} // namespace wrap_row_layout_test
