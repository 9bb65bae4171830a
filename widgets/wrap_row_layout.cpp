/*
 * Lays items out left to right and starts a new line when the next one does not fit. arrange()
 * does the work for both questions a layout is asked: heightForWidth() runs it without moving
 * anything, and setGeometry() runs it again to place the items. Sharing that code keeps the
 * promised height equal to the height used. Items that report themselves empty, such as hidden
 * widgets, take no room and no spacing.
 */
#include "widgets/wrap_row_layout.h"

#include <QWidget>

#include <algorithm>

WrapRowLayout::WrapRowLayout(QWidget* parent, int spacing, int lineSpacing, bool spread)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing), m_spread(spread) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so they are deleted here; takeAt() returns null once none are left,
// which ends the loop. The widgets inside them belong to their parent.
WrapRowLayout::~WrapRowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapRowLayout::addItem(QLayoutItem* item) {
    m_items.push_back(item);
}

int WrapRowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* WrapRowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

// Ownership passes to the caller. Later items move down by one index.
QLayoutItem* WrapRowLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

Qt::Orientations WrapRowLayout::expandingDirections() const {
    return {};
}

bool WrapRowLayout::hasHeightForWidth() const {
    return true;
}

int WrapRowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapRowLayout::minimumSize() const {
    // As narrow as the widest item: every item on a line of its own.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Without m_prefersOneLine the hint is the narrow minimum, and the layout relies on
// height-for-width for the rest.
QSize WrapRowLayout::sizeHint() const {
    if (!m_prefersOneLine)
        return minimumSize();
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // The spacing goes before each shown item but the first: widths 50, 60 and 70 with a
        // spacing of 8 add up to 196.
        width += item->sizeHint().width() + (shown++ ? m_spacing : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrapRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    // Starts with one empty line so that back() is valid from the first item on.
    std::vector<std::vector<Placed>> lines(1);
    int used = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint().expandedTo(item->minimumSize());
        // An item wider than the area is cut to it. This must come before the height is asked for,
        // as a narrower item may need to be taller.
        size.setWidth(std::min(size.width(), area.width()));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        const int needed = (lines.back().empty() ? 0 : used + m_spacing) + size.width();
        // With an area of 200 and a spacing of 8, two items of 90 use 188; a third of 50 would
        // need 246 and wraps. A line's first item never wraps, so no empty line is left behind.
        if (!lines.back().empty() && needed > area.width()) {
            lines.emplace_back();
            used = 0;
        }
        used = (lines.back().empty() ? 0 : used + m_spacing) + size.width();
        lines.back().push_back({item, size});
    }
    int y = area.top();
    for (const std::vector<Placed>& line : lines) {
        if (line.empty())
            continue;
        int lineHeight = 0;
        int width = 0;
        for (const Placed& placed : line) {
            lineHeight = std::max(lineHeight, placed.size.height());
            width += placed.size.width();
        }
        const int free = std::max(0, area.width() - width - m_spacing * int(line.size() - 1));
        const int gaps = int(line.size()) - 1;
        int x = area.left();
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Placed& placed = line[i];
            if (apply)
                placed.item->setGeometry(
                    QRect(QPoint(x, y + (lineHeight - placed.size.height()) / 2), placed.size));
            int gap = m_spacing;
            // The spare width is shared among the gaps, and the remainder goes one pixel each to
            // the first ones: 10 spare over three gaps adds 4, 3 and 3. The line then ends exactly
            // at the right edge. A line with a single item has no gap and stays at the left.
            if (m_spread && gaps > 0)
                gap += free / gaps + (int(i) < free % gaps ? 1 : 0);
            x += placed.size.width() + gap;
        }
        y += lineHeight + m_lineSpacing;
    }
    // The loop adds line spacing after the last line too, so it is taken off again: two lines of
    // 30 with a spacing of 6 reach 72 and count as 66. With nothing shown, only the margins
    // remain.
    const int height = y - area.top() - (y > area.top() ? m_lineSpacing : 0);
    const QMargins m = contentsMargins();
    return height + m.top() + m.bottom();
}
