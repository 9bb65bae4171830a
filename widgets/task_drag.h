#pragma once

#include "models/task.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMouseEvent;

// A place on the screen where a dragged task can be let go.
class TaskDropTarget {
  public:
    virtual ~TaskDropTarget() = default;
    virtual bool acceptsTask(const Task& task) const = 0;
    // `imageTopLeft`: the global position of the drag image's top-left corner.
    virtual void dropTask(const Task& task, const QPoint& imageTopLeft) = 0;
    // A task is held over the target (or no longer).
    virtual void setDragHover(bool) {}
};

// The drag of one task inside the window: the widget it starts from forwards its mouse events; past
// the platform's drag distance an image follows the pointer over the window, keeping the offset at
// which it was grabbed; on release the innermost accepting target under the pointer takes the task.
// The drop runs once the release has returned, since a drop rebuilds screens, the source among them.
// A drag inside the window works alike on every platform and under a test's synthetic input.
class TaskDragGesture {
  public:
    struct Hooks {
        std::function<Task()> task;
        // The image, a child of `window`; `anchor` is the offset of the task's top-left corner in it.
        std::function<QWidget*(QWidget* window, QPoint& anchor)> makeImage;
        // The pointer's offset from the task's top-left corner at the press.
        std::function<QPoint(const QPoint& pressInSource)> grabOffset;
        std::function<void()> started;
        // The vertical distance moved since the press, in pixels.
        std::function<void(double dy)> moved;
        // Called after the drop (or the cancel); may outlive the source, so it must not reach it.
        std::function<void()> ended;
    };

    TaskDragGesture(QWidget* source, Hooks hooks);
    ~TaskDragGesture();

    void press(const QMouseEvent* event);
    // True while a drag runs (the event belongs to it).
    bool move(const QMouseEvent* event);
    // True when a drag ended here (the release is no tap).
    bool release(const QMouseEvent* event);
    void cancel();
    bool active() const { return m_active; }

    // The innermost widget under `global` in `window` that accepts `task`; null when none.
    static QWidget* targetAt(QWidget* window, const QPoint& global, const Task& task);

  private:
    void placeImage(const QPoint& global);
    void setHover(QWidget* target);

    QWidget* m_source;
    Hooks m_hooks;
    bool m_pressed = false;
    bool m_active = false;
    QPoint m_pressGlobal;
    QPoint m_grab;
    QPoint m_anchor;
    Task m_task = Task({});
    QPointer<QWidget> m_image;
    QPointer<QWidget> m_hover;
};

// A small label: white text on a dark fill.
QWidget* makeTimePill(const QString& text, QWidget* parent);
