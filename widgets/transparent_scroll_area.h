#pragma once

#include <QScrollArea>

// A frameless scroll area that lets its parent's backdrop show through; the content follows
// the area's width.
class TransparentScrollArea : public QScrollArea {
    Q_OBJECT
  public:
    explicit TransparentScrollArea(QWidget* parent = nullptr);
    // Takes `content` as the scrolled widget.
    void setContent(QWidget* content);
};
