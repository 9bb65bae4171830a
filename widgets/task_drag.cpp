/*
 * Carries one task by pointer from a source widget to a drop target in the same window. press()
 * only records where the button went down; move() turns that into a drag, then shifts the image
 * and the hover mark along; release() or cancel() ends it. Targets are found by walking the widget
 * tree at the time of asking, so none has to register. The task is read once when the drag starts,
 * and the hover tests and the drop all use that copy.
 */
#include "widgets/task_drag.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

TaskDragGesture::TaskDragGesture(QWidget* source, Hooks hooks)
    : m_source(source), m_hooks(std::move(hooks)) {}

TaskDragGesture::~TaskDragGesture() {
    // The target may outlive the gesture and would otherwise stay marked as hovered.
    setHover(nullptr);
    delete m_image;
}

void TaskDragGesture::press(const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_grab = m_hooks.grabOffset ? m_hooks.grabOffset(event->position().toPoint()) : QPoint();
}

bool TaskDragGesture::move(const QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return false;
    const QPoint global = event->globalPosition().toPoint();
    if (!m_active) {
        // Horizontal and vertical distance are added: with a drag distance of 10, a pointer 6 px
        // right and 4 px down starts the drag.
        if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_active = true;
        m_task = m_hooks.task();
        m_anchor = {};
        m_image = m_hooks.makeImage(m_source->window(), m_anchor);
        if (m_image) {
            // The image lies under the pointer; without this, childAt() in targetAt() would find
            // it instead of the widgets below.
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_image->show();
            m_image->raise();
        }
        if (m_hooks.started)
            m_hooks.started();
    }
    if (m_hooks.moved)
        m_hooks.moved(global.y() - m_pressGlobal.y());
    placeImage(global);
    setHover(targetAt(m_source->window(), global, m_task));
    return true;
}

void TaskDragGesture::placeImage(const QPoint& global) {
    if (!m_image)
        return;
    // With the pointer at (300, 200), a grab of (10, 5) and an anchor of (0, 22), the image goes
    // to (290, 173).
    const QPoint topLeft = global - m_grab - m_anchor;
    m_image->move(m_image->parentWidget()->mapFromGlobal(topLeft));
}

void TaskDragGesture::setHover(QWidget* target) {
    if (m_hover == target)
        return;
    // A target deleted during the drag reads as null here, and the cast then skips it.
    if (auto* old = dynamic_cast<TaskDropTarget*>(m_hover.data()))
        old->setDragHover(false);
    m_hover = target;
    if (auto* now = dynamic_cast<TaskDropTarget*>(target))
        now->setDragHover(true);
}

bool TaskDragGesture::release(const QMouseEvent* event) {
    const bool wasActive = m_active;
    m_pressed = false;
    if (!wasActive || event->button() != Qt::LeftButton)
        return wasActive;
    m_active = false;
    const QPoint global = event->globalPosition().toPoint();
    setHover(nullptr);
    delete m_image;
    QPointer<QWidget> target = targetAt(m_source->window(), global, m_task);
    // The anchor is left out, so this is the corner of the task itself, not of anything the image
    // draws around it.
    const QPoint imageTopLeft = global - m_grab;
    // The hooks belong to the source, which the drop may delete: the end runs from a copy.
    std::function<void()> ended = m_hooks.ended;
    // The timer hangs on qApp and the lambda holds only copies, so it still runs if the source and
    // this gesture are gone by then.
    QTimer::singleShot(0, qApp, [target, task = m_task, imageTopLeft, ended] {
        if (auto* drop = dynamic_cast<TaskDropTarget*>(target.data()))
            drop->dropTask(task, imageTopLeft);
        if (ended)
            ended();
    });
    return true;
}

void TaskDragGesture::cancel() {
    m_pressed = false;
    if (!m_active)
        return;
    m_active = false;
    setHover(nullptr);
    delete m_image;
    if (m_hooks.ended)
        m_hooks.ended();
}

QWidget* TaskDragGesture::targetAt(QWidget* window, const QPoint& global, const Task& task) {
    QWidget* widget = window->childAt(window->mapFromGlobal(global));
    // A target that refuses the task does not end the walk: one further out may still take it.
    for (; widget; widget = widget->parentWidget())
        if (auto* target = dynamic_cast<TaskDropTarget*>(widget); target && target->acceptsTask(task))
            return widget;
    return nullptr;
}

QWidget* makeTimePill(const QString& text, QWidget* parent) {
    auto* pill = new QLabel(text, parent);
    pill->setObjectName(QStringLiteral("time-pill"));
    pill->setStyleSheet(QStringLiteral("background: rgba(30,30,30,0.9); color: white; border-radius: 6px; "
                                       "padding: 2px 6px; font-size: 11px;"));
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    pill->adjustSize();
    return pill;
}
