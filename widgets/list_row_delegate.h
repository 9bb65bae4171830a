#pragma once

#include <QStyledItemDelegate>

#include <vector>

class QAbstractItemView;
class QAccessibleInterface;
class QKeyEvent;

// What the painted lists' delegates share: each row's hit areas (run by a click, their tool tips shown
// on hover), the keyboard, and the ring around the current row while the list has the focus. The list
// takes the focus with Tab; the arrows, Page Up/Down, Home and End move the current row over the rows
// that stand for something (never over a caption), scrolling it into view; Delete, Enter and Space run
// the current row's actions that the subclass gives those keys, or say why they do nothing there. A screen
// reader reads each row as a list item whose actions are what those keys do on it, hears the current row
// take the focus whenever the list takes it back, and reads no row as shown while the list is not.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // One interactive part of a row: the action it runs and its tool tip.
    struct HitArea {
        int action;
        QRect rect;
        QString toolTip;
    };

    // Serves `view`: made its delegate's keyboard and focus; the delegate is the view's child.
    explicit ListRowDelegate(QAbstractItemView* view);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // What assistive technology may do on the row: the names of the actions its keys run (Enter's
    // first), each with what it does (its area's tool tip).
    struct RowAction {
        QString name;
        QString description;
        int key;
    };
    std::vector<RowAction> rowActions(const QModelIndex& index) const;
    // Runs on the row what its key of action `name` runs, as that key would.
    void runRowAction(const QModelIndex& index, const QString& name);
    bool isRowFocusable(const QModelIndex& index) const { return isFocusable(index); }
    // The action name Delete's action goes by.
    static QString deleteActionName();

  protected:
    // The interactive parts of the row drawn in `row`.
    virtual std::vector<HitArea> hitAreas(const QRect& row, const QModelIndex& index) const = 0;
    // The action `key` runs on the row, -1 for none.
    virtual int keyAction(const QModelIndex& index, int key) const = 0;
    // Runs `action` of the row; `below` is the global point under the bottom-left corner of its area.
    virtual void trigger(const QModelIndex& index, int action, const QPoint& below) = 0;
    // Whether the keyboard stops at the row; every row unless the subclass says otherwise.
    virtual bool isFocusable(const QModelIndex& index) const;
    // The assistive action name of what Enter does on the row: a press unless it opens a menu.
    virtual QString enterActionName(const QModelIndex& index) const;
    // Why `key` runs nothing on the row, told when it is pressed there (and its assistive action does the
    // same); empty for nothing to tell.
    virtual QString refusal(const QModelIndex& index, int key) const;

    // The ring of the current row while the list has the focus, drawn around `card`.
    static void paintFocusRing(QPainter* painter, const QStyleOptionViewItem& option, const QRectF& card,
                               const QColor& color, double radius);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool keyPress(QKeyEvent* event);
    // Runs what `key` runs on the row `index`; false when it runs nothing there.
    bool runKey(const QModelIndex& index, int key);
    // The first focusable row from `row` on in `step`'s direction (then the other way), invalid for none.
    QModelIndex focusableFrom(int row, int step) const;
    void moveTo(const QModelIndex& index);
    // Keeps the current row on a focusable row after the rows changed.
    void settleCurrent();
    // The current row's reading, null when there is none to tell of.
    QAccessibleInterface* currentRowReading() const;
    void tellRowFocused();
    void tellRowFocusLeft();

    QAbstractItemView* m_view;
};
