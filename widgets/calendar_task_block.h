#pragma once

#include "controllers/calendar/calendar_drag_drop.h"
#include "controllers/calendar/task_details.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"
#include "ui/theme_applier.h"
#include "utils/us_date_format.h"
#include "widgets/accessible_control.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/screen_icon.h"
#include "widgets/task_drag.h"
#include "widgets/time_grid_drag.h"
#include "widgets/time_grid_geometry.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

// A block of the time grid, apart from the grid's own file; only the grid makes them.
namespace CalendarTaskBlock {

// A block as assistive technology reads it: "Write report, Monday, March 2, 9:00 AM – 10:30 AM", so a
// block moved to another day says where it went.
inline QString spokenBlock(const Task& task) {
    if (!task.scheduledStart || !task.scheduledEnd)
        return task.title;
    return task.title + QStringLiteral(", ") + formatUsDate(*task.scheduledStart, QStringLiteral("dddd, MMMM d")) +
           QStringLiteral(", ") + CalendarDragDrop::pillText(*task.scheduledStart, *task.scheduledEnd, 0);
}

// Its status, then the keys that work on it, which nothing on screen tells.
inline QString blockDescription(const Task& task) {
    return TaskDetails::statusText(task.statusEnum()) + QStringLiteral(". ") + t()->calendar.a11y_block_keys();
}

} // namespace CalendarTaskBlock

// One timed task: coloured by its category's group, with its title, times and tracked time.
class CalendarTimeGrid::TaskBlock : public AccessibleControl {
  public:
    TaskBlock(Task task, bool selected, qint64 trackedSeconds, const AppTheme& theme,
              std::function<void(const Task&)> onTap, CalendarTimeGrid* grid, QWidget* parent)
        : AccessibleControl(QAccessible::Button, parent), m_task(std::move(task)), m_selected(selected),
          m_tracked(trackedSeconds), m_theme(theme), m_onTap(std::move(onTap)), m_grid(grid),
          m_drag(this, dragHooks(grid)) {
        setObjectName(QStringLiteral("scheduled-task-") + m_task.id.value_or(QString()));
        setCursor(Qt::PointingHandCursor);
        // Read as the screen shows it, with its day and its status.
        setAccessibleName(CalendarTaskBlock::spokenBlock(m_task));
        setAccessibleDescription(CalendarTaskBlock::blockDescription(m_task));
        setAccessibleSelected(m_selected);
        addRing();
        setToolTip(m_task.title);
    }
    const Task& task() const { return m_task; }

    // The block shows its task anew where it stands: the focus stays on it, and when what it says
    // changed (a key moved it) the new reading is what assistive technology hears, once.
    void refresh(const Task& task, bool selected, qint64 trackedSeconds) {
        const QString before = accessibleName();
        m_task = task;
        m_tracked = trackedSeconds;
        AccessibleRoles::setReading(this, CalendarTaskBlock::spokenBlock(m_task),
                                    CalendarTaskBlock::blockDescription(m_task));
        setAccessibleSelected(selected);
        setToolTip(m_task.title);
        if (selected != m_selected) {
            m_selected = selected;
            delete m_ring;
            m_ring = nullptr;
            addRing();
        }
        update();
        if (hasFocus() && accessibleName() != before) {
            QAccessibleEvent event(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }

  protected:
    void addRing() {
        if (!m_selected)
            return;
        // The focus ring is its own child, so it can be found by its key.
        auto* ring = new QWidget(this);
        ring->setObjectName(QStringLiteral("task-focus-ring-") + m_task.id.value_or(QString()));
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        ring->setGeometry(rect());
        if (isVisible())
            ring->show();
        m_ring = ring;
    }
    // Every block can be dragged to another time or day; the grid is not rebuilt while it runs.
    TaskDragGesture::Hooks dragHooks(CalendarTimeGrid* grid) {
        const QPointer<CalendarTimeGrid> owner = grid;
        const QPointer<TaskBlock> self = this;
        auto image = std::make_shared<QPointer<TimeGridDragImage>>();
        return {
            .task = [this] { return m_task; },
            .makeImage = [this, image](QWidget* window, QPoint& anchor) -> QWidget* {
                const QPixmap block = grab();
                auto* drag = new TimeGridDragImage(block, m_task, window);
                anchor = drag->blockOffset();
                *image = drag;
                return drag;
            },
            .grabOffset = [](const QPoint& press) { return press; },
            .started =
                [this, owner] {
                    if (owner) {
                        owner->beginGesture();
                        owner->m_draggingTaskId = m_task.id;
                        owner->m_dragDeltaMinutes = 0;
                    }
                    m_dragging = true;
                    update();
                },
            .moved =
                [owner, image](double dy) {
                    if (!owner)
                        return;
                    owner->m_dragDeltaMinutes = CalendarDragDrop::snapMinutes(dy);
                    if (*image)
                        (*image)->setDeltaMinutes(owner->m_dragDeltaMinutes);
                },
            .ended =
                [owner, self] {
                    if (self) {
                        self->m_dragging = false;
                        self->update();
                    }
                    if (owner) {
                        owner->m_draggingTaskId.reset();
                        owner->endGesture();
                    }
                },
        };
    }
    void resizeEvent(QResizeEvent*) override {
        if (m_ring)
            m_ring->setGeometry(rect());
    }
    void activate() override {
        if (m_onTap)
            m_onTap(m_task);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        const int step = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        const int days = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        if (!m_grid || !m_task.scheduledStart || !m_task.scheduledEnd || (step == 0 && days == 0) ||
            (modifiers != Qt::NoModifier && !(modifiers == Qt::ShiftModifier && step != 0)))
            return AccessibleControl::keyPressEvent(event);
        event->accept();
        if (modifiers == Qt::ShiftModifier)
            m_grid->resizeByKeys(m_task, step * kKeyStepMinutes);
        else
            m_grid->moveByKeys(m_task, step * kKeyStepMinutes, days);
    }
    void focusInEvent(QFocusEvent* event) override {
        AccessibleControl::focusInEvent(event);
        if (m_grid)
            m_grid->m_scroll->ensureWidgetVisible(this, 0, 24);
    }
    void mousePressEvent(QMouseEvent* event) override { m_drag.press(event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_drag.move(event); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_drag.release(event))
            return;
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap(m_task);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // While dragged the block stays in place, faded. A block that is not scheduled (completed, or
        // a backlog task that kept its times) is faded too; its text then takes the page's text
        // colour at full strength, since white on a faded fill cannot be read.
        const double base = m_dragging ? 0.3 : 1.0;
        const bool faded = m_task.statusEnum() != TaskStatus::scheduled;
        p.setOpacity(faded ? base * 0.55 : base);
        const QColor group = ChartDataHelper::getGroupColor(m_task.category.get());
        const QRectF box = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        p.setClipPath(clip);
        p.fillRect(box, withAlpha(group, m_selected ? 0.95 : 0.85));
        p.fillRect(QRectF(0, 0, 3, box.height()), group);
        p.setOpacity(base);
        const QColor text = faded ? m_theme.colors.onSurface : QColor(Qt::white);
        QFont font = p.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(text);
        const double textLeft = 8;
        double right = box.width() - 4;
        if (m_task.statusEnum() == TaskStatus::completed) {
            ScreenIcon::paint(p, QRectF(right - 13, 2, 13, 13), ScreenIcon::Kind::check, text);
            right -= 16;
        }
        // Lines of 14 px from the top: a 30-minute block (30 px) holds the title and the time.
        const QFontMetrics titleMetrics(font);
        p.drawText(QRectF(textLeft, 1, right - textLeft, 15), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_task.title, Qt::ElideRight, int(right - textLeft)));
        QFont small = font;
        small.setPixelSize(11);
        small.setWeight(QFont::Normal);
        p.setFont(small);
        p.setPen(withAlpha(text, 0.85));
        const QFontMetrics smallMetrics(small);
        const int smallWidth = int(box.width() - textLeft - 4);
        if (m_task.scheduledStart && m_task.scheduledEnd && TimeGridGeometry::showsTimeRange(box.height()))
            p.drawText(QRectF(textLeft, 15, smallWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       smallMetrics.elidedText(
                           CalendarDates::formatTimeRange(*m_task.scheduledStart, *m_task.scheduledEnd),
                           Qt::ElideRight, smallWidth));
        if (TimeGridGeometry::showsTracked(box.height(), m_tracked))
            p.drawText(QRectF(textLeft, 29, smallWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       smallMetrics.elidedText(t()->calendar.tracked_label() + QStringLiteral(": ") +
                                                   TaskDetails::formatDuration(m_tracked),
                                               Qt::ElideRight, smallWidth));
        // The keyboard focus is a ring in the text colour of the page at the edge; the selection's
        // ring then stands inside it.
        if (m_selected) {
            p.setClipping(false);
            p.setOpacity(base);
            p.setPen(QPen(m_theme.colors.primary, 2));
            p.setBrush(Qt::NoBrush);
            const double inset = hasFocus() ? 3 : 1;
            p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 4, 4);
        }
        paintFocusRing(p, box, m_theme.colors.onSurface, 4);
    }

  private:
    Task m_task;
    bool m_selected;
    qint64 m_tracked;
    AppTheme m_theme;
    std::function<void(const Task&)> m_onTap;
    QPointer<CalendarTimeGrid> m_grid;
    QWidget* m_ring = nullptr;
    bool m_dragging = false;
    TaskDragGesture m_drag;
};

