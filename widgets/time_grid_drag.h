#pragma once

#include "models/task.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;

// The drag image of a task block: the block as drawn, at 0.9 opacity, with the time label 22 px
// above it. Only the label changes while the drag runs.
class TimeGridDragImage : public QWidget {
  public:
    TimeGridDragImage(const QPixmap& block, Task task, QWidget* parent);
    // The block's top-left corner inside the image.
    QPoint blockOffset() const;
    void setDeltaMinutes(int minutes);
    QString pillText() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QPixmap m_block;
    Task m_task;
    QLabel* m_pill;
    int m_delta = 0;
};

// The grip at the bottom edge of the selected task's block: a light bar 36 × 6 px that reports
// vertical drags counted from the press.
class TimeGridResizeGrip : public QWidget {
  public:
    struct Hooks {
        std::function<void()> started;
        std::function<void(double dy)> moved;
        std::function<void()> released;
    };
    TimeGridResizeGrip(const QString& taskId, Hooks hooks, QWidget* parent);
    // Centres the grip in the band along the bottom of `block` (column coordinates).
    void placeAt(const QRectF& block);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Hooks m_hooks;
    double m_pressY = 0;
    bool m_pressed = false;
};
