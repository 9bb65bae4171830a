#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

// One thing a widget paints that a screen reader should hear: a bar, a segment, a figure.
struct PaintedItem {
    QString name;
    QRect rect; // in the widget's coordinates; empty while it is not drawn (outside a zoomed view)
    QAccessible::Role role = QAccessible::StaticText;
    bool focusable = false; // the keyboard moves between such items
    bool selectable = false;
    bool selected = false;
};

// A widget that draws its items itself exposes them through this as its accessible children; the
// widget itself keeps its own accessible name and description (a chart's summary).
class PaintedItemSource {
  public:
    virtual ~PaintedItemSource() = default;
    virtual std::vector<PaintedItem> paintedItems() const = 0;
    // The widget's own role: a chart, a list, a figure.
    virtual QAccessible::Role paintedRole() const { return QAccessible::Chart; }
    // The item the keyboard is on; -1 for none.
    virtual int currentPaintedItem() const { return -1; }
    // What Enter does on the item (opens or selects it).
    virtual void pressPaintedItem(int) {}
};

namespace PaintedItemsAccessible {

// Makes every PaintedItemSource widget answer with its items; safe to call more than once.
void install();
// Tells assistive tools that the keyboard moved to item `index` of `widget` (which has focus).
void notifyCurrent(QWidget* widget, int index);
// Tells assistive tools that item `index` of `widget` is the selected one now, and `previous` (-1: none)
// no longer is.
void notifySelected(QWidget* widget, int index, int previous);
// Tells assistive tools which of `widget`'s items they have read now read otherwise (new data, another
// language): a screen reader keeps what it read until it is told, and would speak the old figures. Items
// added or gone are told as well. Call it after the widget's data changed.
void notifyChanged(QWidget* widget);

} // namespace PaintedItemsAccessible
