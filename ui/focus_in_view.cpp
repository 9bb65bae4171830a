#include "ui/focus_in_view.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Room left beside the control, so that its focus ring shows too.
constexpr int kMargin = 12;

} // namespace

FocusInView::FocusInView(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        if (now)
            reveal(now);
    });
}

void FocusInView::install() {
    static auto* follower = new FocusInView(qApp);
    Q_UNUSED(follower);
}

void FocusInView::reveal(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        // A control taller or wider than the view shows its start.
        const QSize view = area->viewport()->size();
        const int xMargin = std::min(kMargin, std::max(0, (view.width() - widget->width()) / 2));
        const int yMargin = std::min(kMargin, std::max(0, (view.height() - widget->height()) / 2));
        area->ensureWidgetVisible(widget, xMargin, yMargin);
    }
}
