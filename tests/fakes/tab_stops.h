#pragma once

#include <QString>
#include <QWidget>

#include <vector>

// The shown Tab stops of `page` in the order Tab visits them from the page.
inline std::vector<QWidget*> tabStopsOf(QWidget* page) {
    std::vector<QWidget*> stops;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops.push_back(w);
    return stops;
}

// The first pair of Tab stops where Tab goes up the page (or leftwards within a line), as
// "name above < name below"; empty when Tab walks the page from top to bottom.
inline QString tabStopGoingBack(QWidget* page) {
    const std::vector<QWidget*> stops = tabStopsOf(page);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const QPoint a = stops[i - 1]->mapTo(page, QPoint());
        const QPoint b = stops[i]->mapTo(page, QPoint());
        if (b.y() < a.y() - 2 || (std::abs(b.y() - a.y()) <= 2 && b.x() < a.x()))
            return stops[i]->objectName() + " < " + stops[i - 1]->objectName();
    }
    return {};
}
