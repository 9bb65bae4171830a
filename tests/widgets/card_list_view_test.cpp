#include "widgets/card_list_view.h"

#include <QApplication>
#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

namespace card_list_view_test {

namespace {

// Notes the rows it paints.
class RowsPainted : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable QList<int> rows;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        rows << index.row();
        QStyledItemDelegate::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 40}; }
};

} // namespace

// A change of one card's data repaints that card, not every card on screen.
TEST(CardListView, AChangedCardIsTheOnlyOneRepainted) {
    QStringListModel model({"a", "b", "c", "d", "e"});
    CardListView view;
    auto* delegate = new RowsPainted(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(220, 240);
    view.show();
    const auto turns = [] {
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents(); // a delayed layout of the list, had it asked for one, and the paint
    };
    turns();
    ASSERT_FALSE(delegate->rows.isEmpty()) << "the cards on screen at first";

    delegate->rows.clear();
    model.setData(model.index(2), QStringLiteral("changed"));
    turns();
    EXPECT_EQ(delegate->rows, QList<int>{2});
}

} // namespace card_list_view_test
