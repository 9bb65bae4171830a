#include "widgets/transparent_scroll_area.h"

TransparentScrollArea::TransparentScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // No style sheet here: one would fix the palette of the content at the time it is polished,
    // and a later theme would not reach it.
    viewport()->setAutoFillBackground(false);
    // No Tab stop of its own (a nameless stop between the controls): it scrolls to the control that
    // takes the focus, and the wheel scrolls it.
    setFocusPolicy(Qt::NoFocus);
}

void TransparentScrollArea::setContent(QWidget* content) {
    setWidget(content);
    content->setAutoFillBackground(false);
}
