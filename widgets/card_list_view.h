#pragma once

#include <QListView>

// A list of cards of one height, one under the other: a change of some cards' data repaints those cards.
// A plain list view lays every row out again on any change of data and repaints the whole list, which
// each refresh of the records (a rule change refreshes them all) would pay for a card that did not change.
class CardListView : public QListView {
  public:
    explicit CardListView(QWidget* parent = nullptr) : QListView(parent) { setUniformItemSizes(true); }

  protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override {
        // The rows keep their size and place: only their painting is due.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};
