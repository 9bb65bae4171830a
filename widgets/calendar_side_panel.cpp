/*
 * Shows a filterable task list above a small month picker, both fed from the controller's data. A
 * refresh pushes that data down into the widgets, while the user's choices go up as controller
 * calls or signals. The list is rebuilt when a snapshot of what it shows differs from the last
 * one, and rows whose key text is unchanged are kept. A drag holds back both the rebuild and the
 * removal of rows, because the dragged widget carries the gesture. Many callbacks outlive the
 * widget that made them, so they hold guarded pointers or wait for a zero timer.
 */
#include "widgets/calendar_side_panel.h"

#include "controllers/calendar/backlog_import_controller.h"
#include "controllers/calendar/calendar_screen_data.h"
#include "controllers/calendar/task_details.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "widgets/announcement.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "utils/us_date_format.h"
#include "widgets/accessible_control.h"
#include "widgets/circular_spinner.h"
#include "widgets/segmented_choice.h"
#include "widgets/task_chip.h"
#include "widgets/tinted_icon.h"
#include "widgets/wrap_row_layout.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCalendarSidePanelTag = QStringLiteral("CalendarSidePanel");
constexpr int kImportButtonMinWidth = 80;

// A task row: forwards a click on its chip; a draggable row carries its task onto the calendar, its
// image being the chip 240 px wide with its top-left corner at the pointer. `onDragging` hears when its
// drag starts (true) and ends (false); it may be called after the row is gone. By the keys: Enter and
// Space do its click, and Ctrl+Enter on a draggable row asks to schedule it on the selected day, as a
// drop on a day of the month does.
class TaskRow : public AccessibleControl {
  public:
    // Members are initialised in the order they are declared, so m_drag is built before
    // m_draggable and m_ring: dragHooks may capture `this` but must not read those two. The layout
    // makes the chip a child of the row, which is why the hooks can hold it by bare pointer.
    TaskRow(TaskChip* chip, bool draggable, const AppTheme& theme, std::function<void()> onTap,
            std::function<void(bool)> onDragging, std::function<void()> onSchedule, QWidget* parent)
        : AccessibleControl(QAccessible::Button, parent), m_onTap(std::move(onTap)),
          m_onSchedule(std::move(onSchedule)), m_drag(this, dragHooks(chip, theme, std::move(onDragging))),
          m_draggable(draggable), m_ring(theme.colors.onSurface) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chip);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(CalendarDates::spokenTask(chip->task()));
        QString description = TaskDetails::statusText(chip->task().statusEnum());
        if (m_draggable && m_onSchedule) {
            // The key that schedules it without a drag, told where the pointer and the screen reader look.
            setToolTip(t()->calendar.schedule_key_hint());
            // Reads back the tooltip set just above, so the order matters. The result is the
            // status text, a full stop and the key hint; a row that can't be scheduled has the
            // status alone.
            description += QStringLiteral(". ") + toolTip();
        }
        setAccessibleDescription(description);
        setAccessibleSelected(chip->options().isSelected);
    }

  protected:
    // Builds the callbacks the drag gesture runs. The start hook uses `this`, as the row is there
    // when its drag begins; the end hook goes through a guarded pointer, as a drop may have
    // removed the row by then.
    TaskDragGesture::Hooks dragHooks(TaskChip* chip, const AppTheme& theme, std::function<void(bool)> onDragging) {
        const QPointer<TaskRow> self = this;
        return {.task = [chip] { return chip->task(); },
                .makeImage = [chip, theme](QWidget* window, QPoint& anchor) -> QWidget* {
                    anchor = {};
                    auto* surface = new QFrame(window);
                    // The style sheet below selects by this name, so the background and border
                    // stay on the frame and don't spread to the chip inside it.
                    surface->setObjectName(QStringLiteral("backlog-drag-image"));
                    surface->setStyleSheet(
                        QStringLiteral("#backlog-drag-image { background: %1; "
                                       "border-radius: 8px; border: 1px solid %2; }")
                            .arg(theme.colors.surface.name(), theme.colors.outlineVariant.name()));
                    auto* layout = new QVBoxLayout(surface);
                    layout->setContentsMargins(4, 2, 4, 2);
                    // A second chip with the same task and options: the row keeps its own, since a
                    // widget can have only one parent.
                    auto* copy = new TaskChip(chip->task(), chip->options(), surface);
                    copy->setTheme(theme);
                    layout->addWidget(copy);
                    // The width is fixed first, so adjustSize settles just the height and the
                    // image stays 240 px wide.
                    surface->setFixedWidth(240);
                    surface->adjustSize();
                    return surface;
                },
                .grabOffset = [](const QPoint&) { return QPoint(); },
                .started =
                    [this, onDragging] {
                        // The row stays in its place at 40% opacity while its image travels.
                        // setGraphicsEffect takes ownership of the effect.
                        auto* fade = new QGraphicsOpacityEffect(this);
                        fade->setOpacity(0.4);
                        setGraphicsEffect(fade);
                        onDragging(true);
                    },
                .moved = {},
                .ended =
                    [self, onDragging] {
                        // Clearing the effect also deletes it. The panel is told below even if the
                        // row is gone, otherwise it would go on holding back its list.
                        if (self)
                            self->setGraphicsEffect(nullptr);
                        onDragging(false);
                    }};
    }
    void activate() override { m_onTap(); }
    // Catches Ctrl+Enter before the base class sees it. The keypad flag is masked out, so Ctrl
    // with the keypad's Enter counts too, while Ctrl+Shift+Enter does not and goes to the base
    // class.
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && m_draggable &&
            m_onSchedule) {
            // A held key schedules once: its repeats are accepted but do nothing.
            if (!event->isAutoRepeat())
                m_onSchedule();
            event->accept();
            return;
        }
        AccessibleControl::keyPressEvent(event);
    }
    // Brings a row reached by Tab into view. Scrolling moves the bar, which makes Rows::fill build
    // the next neighbour, so Tab can keep walking down a list whose later rows don't exist yet.
    void focusInEvent(QFocusEvent* event) override {
        AccessibleControl::focusInEvent(event);
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(this, 0, 0);
                break;
            }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), m_ring, 9);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (m_draggable)
            m_drag.press(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override { m_drag.move(event); }
    // A release the gesture claims ends there and is no tap. Otherwise a left release inside the
    // row is one, so pressing and sliding off the row before letting go does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_drag.release(event))
            return;
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

  private:
    std::function<void()> m_onTap;
    std::function<void()> m_onSchedule;
    TaskDragGesture m_drag;
    bool m_draggable;
    QColor m_ring;
};

} // namespace

// The month of the selected day: a header with the previous and next months, the weekday initials and
// one round cell per day. The days are one Tab stop (the selected day): the arrows move among them, Enter
// and Space choose one.
class CalendarSidePanel::MiniMonth : public QWidget {
  public:
    explicit MiniMonth(std::function<void(const DateTime&)> onSelectDay, QWidget* parent)
        : QWidget(parent), m_onSelectDay(std::move(onSelectDay)) {
        setObjectName(QStringLiteral("calendar-mini-month"));
        setMinimumHeight(220);
        AccessibleRoles::setRovingGroup(this);
        // One pass per arrow, -1 for the previous month and 1 for the next; the conditional at the
        // end of the loop picks the member that receives the button. A click reads m_selected at
        // that moment and asks for a day one month away. The picker does not turn the page itself:
        // it follows the next show().
        for (const int delta : {-1, 1}) {
            auto* button = new QToolButton(this);
            button->setObjectName(delta < 0 ? QStringLiteral("calendar-mini-month-previous")
                                            : QStringLiteral("calendar-mini-month-next"));
            button->setText(delta < 0 ? QStringLiteral("\u2039") : QStringLiteral("\u203A"));
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QToolButton::clicked, this, [this, delta] {
                m_onSelectDay(CalendarDates::navigate(CalendarViewMode::month, m_selected, delta));
            });
            (delta < 0 ? m_previous : m_next) = button;
        }
    }
    // Takes over the selection, today and the theme. This name hides QWidget::show(), so the
    // argument-free call needs the QWidget:: qualifier on a MiniMonth.
    void show(const DateTime& selectedDay, const DateTime& today, const AppTheme& theme) {
        // Must be worked out before m_selected is overwritten. Within one month the cells are
        // kept, so choosing a day does not delete the cell whose event may still be running, nor
        // lose the keyboard focus.
        const bool sameMonth = !m_days.empty() && selectedDay.year() == m_selected.year() &&
                               selectedDay.month() == m_selected.month();
        m_selected = selectedDay;
        m_today = today;
        m_theme = theme;
        const auto texts = t();
        AccessibleRoles::setReading(m_previous, texts->calendar.previous_month());
        AccessibleRoles::setReading(m_next, texts->calendar.next_month());
        m_previous->setToolTip(m_previous->accessibleName());
        m_next->setToolTip(m_next->accessibleName());
        if (!sameMonth)
            buildDays();
        // Day numbers are enough to compare, since the cells always belong to the month of
        // m_selected.
        for (Day* day : m_days)
            day->setAccessibleSelected(day->date().day() == m_selected.day());
        placeTabStop();
        placeDays();
        update();
    }

  protected:
    // Height in pixels of the strip with the month's name and the arrows; the grid starts right
    // below it.
    static constexpr double kHeader = 28;

    // One day of the month: filled when selected, lightly when today.
    class Day : public AccessibleControl {
      public:
        Day(const DateTime& date, MiniMonth* month)
            : AccessibleControl(QAccessible::Button, month), m_date(date), m_month(month) {
            setObjectName(QStringLiteral("calendar-mini-month-day-") + QString::number(date.day()));
            setCursor(Qt::PointingHandCursor);
            setAccessibleName(CalendarDates::spokenDay(date));
        }
        const DateTime& date() const { return m_date; }

      protected:
        // Reports the day upwards and changes nothing here: the new selection is drawn when the
        // panel calls show() again.
        void activate() override { m_month->m_onSelectDay(m_date); }
        void mouseReleaseEvent(QMouseEvent* event) override {
            if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
                activate();
        }
        // The arrows go to the month, which knows the neighbouring cells; other keys fall through
        // to the base class.
        void keyPressEvent(QKeyEvent* event) override {
            if (!m_month->moveFocus(this, event->key()))
                AccessibleControl::keyPressEvent(event);
        }
        // The selected day gets a solid disc, today a disc at 20% opacity, and a day that is both
        // gets the solid one. The number takes the colour meant for text on the disc only when the
        // disc is solid.
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppTheme& theme = m_month->m_theme;
            const QRectF cell = QRectF(rect()).adjusted(2, 2, -2, -2);
            // The number alone decides the selection, as the cell lies in the selected month, but
            // today may lie in another month and needs the full date.
            const bool selected = m_date.day() == m_month->m_selected.day();
            const bool today = CalendarDates::isSameDay(m_date, m_month->m_today);
            p.setPen(Qt::NoPen);
            if (selected || today) {
                QColor fill = theme.colors.primary;
                if (!selected)
                    fill.setAlphaF(0.2f);
                p.setBrush(fill);
                p.drawEllipse(cell);
            }
            QFont font = p.font();
            font.setPixelSize(11);
            p.setFont(font);
            p.setPen(selected ? theme.colors.onPrimary : theme.colors.onSurface);
            p.drawText(cell, Qt::AlignCenter, QString::number(m_date.day()));
            // The disc is inset by 2 px. This ring runs 1 px inside the edge with a 2 px pen, so
            // it fills the band from 0 to 2 px and surrounds the disc without covering it.
            if (hasFocus()) {
                p.setPen(QPen(theme.colors.onSurface, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            }
        }

      private:
        DateTime m_date;
        // The month that owns this cell as a child widget, so it outlives the cell. As a nested
        // class, Day may read its private members.
        MiniMonth* m_month;
    };

    // A seventh of the width less 16 px, and at most 30 px. A width of 156 gives cells of 20 px;
    // from 226 px on they stay at 30.
    double cellSize() const { return std::min((width() - 16) / 7.0, 30.0); }
    // Cells count row by row from the top left, seven to a row, with the grid centred in the
    // width. At a width of 300 a cell is 30 px and the left margin 45, so index 9 is column 2 of
    // row 1 and starts at x 105, y 58.
    QRectF cellRect(int index) const {
        const double size = cellSize();
        const double left = (width() - size * 7) / 2;
        return {left + (index % 7) * size, kHeader + (index / 7) * size, size, size};
    }
    // Replaces the cells with those of m_selected's month, which must already be set. The new
    // cells have no geometry or focus policy of use until show() has run placeTabStop and
    // placeDays.
    void buildDays() {
        qDeleteAll(m_days);
        m_days.clear();
        const int days = CalendarDates::daysInMonth(m_selected.year(), m_selected.month());
        for (int d = 1; d <= days; ++d) {
            auto* day = new Day(DateTime::local(m_selected.year(), m_selected.month(), d), this);
            // A child added to a parent that is already on screen stays hidden until it is shown
            // explicitly.
            day->show();
            m_days.push_back(day);
        }
        // Previous month, next month, then the days.
        QWidget::setTabOrder(m_previous, m_next);
        QWidget* previous = m_next;
        for (Day* day : m_days) {
            QWidget::setTabOrder(previous, day);
            previous = day;
        }
    }
    // Tab stops at the selected day and skips the others. They keep click focus, and moveFocus can
    // still hand them the focus.
    void placeTabStop() {
        for (Day* day : m_days)
            day->setFocusPolicy(day->date().day() == m_selected.day() ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // Indexes 0 to 6 hold the weekday initials, so day 1 sits at 7 plus the blanks. With 3 blanks
    // it gets index 10: column 3 of the row below the initials, under the W.
    void placeDays() {
        const int blanks = CalendarDates::leadingBlankDays(m_selected.year(), m_selected.month());
        for (std::size_t i = 0; i < m_days.size(); ++i)
            m_days[i]->setGeometry(cellRect(7 + blanks + int(i)).toRect());
        m_previous->setGeometry(4, 2, 24, int(kHeader) - 4);
        // 24 px of button and 4 px of margin make the 28, mirroring the previous button on the
        // left.
        m_next->setGeometry(width() - 28, 2, 24, int(kHeader) - 4);
    }
    // Left and Right a day, Up and Down a week, within the month.
    bool moveFocus(Day* from, int key) {
        // The step in days for an arrow key, or 0 for any other key, which tells the caller to
        // handle it itself.
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -7 : key == Qt::Key_Down ? 7 : 0;
        if (step == 0)
            return false;
        // The zero-based index of the target. Up from day 10 gives 9 - 7 = 2, which is day 3; Up
        // from day 3 gives -5 and the focus stays.
        const int to = from->date().day() - 1 + step;
        if (to >= 0 && to < int(m_days.size()))
            m_days[std::size_t(to)]->setFocus(Qt::TabFocusReason);
        // An arrow counts as handled even at the month's edge, so it is not passed on to the base
        // class.
        return true;
    }
    // The cells are placed by hand, with no layout, so a new size has to place them again.
    void resizeEvent(QResizeEvent*) override { placeDays(); }
    // A release that reaches the month itself (sent to it rather than to what lies under the pointer)
    // is the release of the day or button there.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget* under = childAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !under)
            return;
        // Day has no Q_OBJECT macro, so qobject_cast can't recognise it and dynamic_cast does the
        // work.
        if (auto* day = dynamic_cast<Day*>(under))
            day->trigger();
        else if (auto* button = qobject_cast<QToolButton*>(under))
            button->click();
    }
    // Paints the month's name and the initials; the numbers are painted by the Day widgets lying
    // on top.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = m_theme.colors.onSurface;
        QFont font = p.font();
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(text);
        p.drawText(QRectF(0, 0, width(), kHeader), Qt::AlignCenter,
                   formatUsDate(m_selected, QStringLiteral("MMMM yyyy")));
        font.setPixelSize(11);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        // Starts on Sunday, and placeDays relies on the same order: its blanks are counted in
        // these columns. Changing the first weekday means changing both.
        const char* initials[] = {"S", "M", "T", "W", "T", "F", "S"};
        p.setPen(m_theme.colors.onSurfaceVariant);
        for (int i = 0; i < 7; ++i)
            p.drawText(cellRect(i), Qt::AlignCenter, QString::fromLatin1(initials[i]));
    }

  private:
    std::function<void(const DateTime&)> m_onSelectDay;
    // Also decides which month is shown; no separate value is kept for that.
    DateTime m_selected;
    DateTime m_today;
    AppTheme m_theme;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    // The cells in date order: index i holds day i + 1, which moveFocus and placeDays count on.
    // The widgets are children of this one.
    std::vector<Day*> m_days;
};

// The list's rows, built only where its scroll area shows them, and one more above and below (where Tab
// and Shift+Tab go next): a backlog of hundreds of tasks costs the rows in sight, not a widget per task.
// Every row is one chip high; the list is as tall as all of them together. Rows are built only while the
// list is seen, at the size it is laid out to: a list given its tasks before it shows builds them as it
// shows, and a resize builds rows only when the viewport's height changed (a new width only moves them).
class CalendarSidePanel::Rows : public QWidget {
  public:
    using Build = std::function<QWidget*(std::size_t index, QWidget* parent)>;
    // Everything the row at an index shows: a row built before that shows the same is kept as it is.
    using Key = std::function<QString(std::size_t index)>;

    // The scroll area takes over this widget. Two things change which rows are in sight, and both
    // lead to fill(): the scroll bar's value and the viewport's height, the latter heard through
    // the event filter.
    explicit Rows(QScrollArea* area) : QWidget(area->viewport()), m_area(area) {
        area->setWidget(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
        area->viewport()->installEventFilter(this);
    }

    // `count` rows, the one at an index built by `build` once it comes in sight. A row built before
    // that shows what `key` says of its new index stays (a screen reader hears nothing of it again);
    // the others go.
    void setRows(std::size_t count, Build build, Key key = {}) {
        // The built rows are sorted into those that may be claimed again by key and those to
        // delete. A row without a key can't be recognised, and of two with the same key only the
        // first is kept.
        std::map<QString, QWidget*> before;
        for (const auto& [index, row] : m_built) {
            const QString shown = row->property(kRowKey).toString();
            if (!shown.isEmpty() && !before.count(shown))
                before[shown] = row;
            else
                m_gone << row;
        }
        // Has to be in place before rowAt(0) runs below, as rowAt looks here first.
        m_reusable = std::move(before);
        m_built.clear();
        m_count = count;
        m_build = std::move(build);
        m_key = std::move(key);
        m_rowHeight = 0;
        // Row 0 is made even on a hidden list, because its height serves as the height of every
        // row.
        if (count > 0) {
            QWidget* first = rowAt(0);
            m_built[0] = first;
            first->ensurePolished(); // its height in the style's fonts
            // At least 1, since fill() divides by it.
            m_rowHeight = std::max(1, first->sizeHint().height());
        }
        // Gives the scroll bar its range although few rows exist: 200 rows of 40 px make the list
        // 8000 px tall.
        setMinimumHeight(int(count) * m_rowHeight);
        updateGeometry();
        if (isVisible())
            fill();
        // What fill() did not claim fits no row in sight and goes. On a hidden list fill() has not
        // run, so just row 0 can be carried over.
        for (const auto& [shown, row] : m_reusable)
            m_gone << row;
        m_reusable.clear();
        // A focused row that goes hands the focus to its new self.
        QWidget* focused = window()->focusWidget();
        QString focusedName;
        for (QWidget* row : std::as_const(m_gone))
            if (focused && (row == focused || row->isAncestorOf(focused)))
                focusedName = focused->objectName();
        // Parks the focus on the scroll area, so that Qt doesn't move it to some neighbour when
        // the focused row is deleted.
        if (!focusedName.isEmpty())
            m_area->setFocus(Qt::OtherFocusReason);
        // Deletion comes before the search by name: old and new rows of a task share an object
        // name, and findChild could return the old one. If the new row is out of sight and not
        // built, the focus remains on the scroll area.
        qDeleteAll(m_gone);
        m_gone.clear();
        if (!focusedName.isEmpty())
            if (QWidget* again = findChild<QWidget*>(focusedName))
                again->setFocus(Qt::OtherFocusReason);
    }
    // While a row is dragged none goes: the dragged one carries the gesture.
    void setHolding(bool holding) { m_holding = holding; }

  protected:
    // The viewport's resizes: a new height brings other rows in sight.
    bool eventFilter(QObject*, QEvent* event) override {
        // Acts on height alone; a change of width reaches the rows through resizeEvent. Returning
        // false below lets the viewport handle its own event as usual.
        if (event->type() == QEvent::Resize && isVisible()) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().height() != resize->oldSize().height())
                fill();
        }
        return false;
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            for (const auto& [index, row] : m_built)
                row->setGeometry(0, int(index) * m_rowHeight, width(), m_rowHeight);
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        fill();
    }

  private:
    // Brings the built rows in line with the scroll position: drops those outside the range,
    // builds those missing, then places them and renews the Tab order. Running it twice without a
    // change builds and drops nothing.
    void fill() {
        // Past this point m_rowHeight is at least 1, as setRows measures it whenever there are
        // rows.
        if (m_count == 0)
            return;
        const int top = m_area->verticalScrollBar()->value();
        const int height = std::max(m_area->viewport()->height(), 1);
        // One row of margin each way, cut to the list's ends. With rows of 40 px, a viewport of
        // 200 and a scroll value of 100, first is 2 - 1 = 1 and last is 299 / 40 + 1 = 8: rows 2
        // to 7 are in sight, 1 and 8 are the margin.
        const auto first = std::size_t(std::max(0, top / m_rowHeight - 1));
        const std::size_t last = std::min(m_count - 1, std::size_t((top + height - 1) / m_rowHeight + 1));
        for (auto it = m_built.begin(); it != m_built.end();) {
            const bool inSight = it->first >= first && it->first <= last;
            // During a drag, rows out of range stay as well, so the map may hold more than the
            // range until a later fill().
            if (inSight || m_holding) {
                ++it;
                continue;
            }
            delete it->second;
            it = m_built.erase(it);
        }
        for (std::size_t i = first; i <= last; ++i) {
            // The lookup inserts a null entry for a missing index, and the reference lets the next
            // lines fill it at once.
            QWidget*& row = m_built[i];
            if (!row)
                row = rowAt(i);
            row->setGeometry(0, int(i) * m_rowHeight, width(), m_rowHeight);
            row->show();
        }
        // Tab goes down the list where it stands, whatever order the rows were built in.
        QList<QWidget*> rows;
        // The map is ordered by index, so this list runs from top to bottom.
        for (const auto& [index, row] : m_built)
            rows << row;
        placeInTabOrderAfter(m_area, rows);
    }

    // The row at `index`: one built before that shows the same, else a new one.
    QWidget* rowAt(std::size_t index) {
        // Without a key function, or with an empty key, a new row is always built.
        const QString key = m_key ? m_key(index) : QString();
        if (const auto kept = m_reusable.find(key); !key.isEmpty() && kept != m_reusable.end()) {
            QWidget* row = kept->second;
            // Taken out of the map, so that no second index can claim the same widget and setRows
            // doesn't delete it as a leftover.
            m_reusable.erase(kept);
            return row;
        }
        QWidget* row = m_build(index, this);
        // The key travels with the widget, and the next setRows reads it back to see whether the
        // row can stay.
        row->setProperty(kRowKey, key);
        return row;
    }

    static constexpr const char* kRowKey = "quarnRowKey";
    QScrollArea* m_area;
    std::size_t m_count = 0;
    Build m_build;
    Key m_key;
    std::map<QString, QWidget*> m_reusable; // while new rows are placed: the old ones that may stay
    // Rows waiting for deletion until the focus has been moved off them.
    QList<QWidget*> m_gone;
    int m_rowHeight = 0;
    // The rows that exist now, by their index in the list; a small window of m_count, not the
    // whole.
    std::map<std::size_t, QWidget*> m_built;
    bool m_holding = false;
};

// Covers everything the list is built from. The theme is compared by its generation number, and
// the language comes in through the translated empty text.
bool CalendarSidePanel::ListShown::same(const ListShown& other) const {
    return CalendarController::sameState(tasks, other.tasks) && done == other.done && emptyText == other.emptyText &&
           selectedId == other.selectedId && copyCounts == other.copyCounts && theme == other.theme;
}

CalendarSidePanel::CalendarSidePanel(CalendarController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("calendar-side-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 8);
    column->setSpacing(8);

    // Index 0 is the backlog and 1 the completed tasks; the handler below and refresh() both rely
    // on this order.
    m_filter = new SegmentedChoice({t()->calendar.backlog_title(), t()->calendar.done_title()}, this);
    m_filter->setObjectName(QStringLiteral("calendar-filter-pill"));
    m_filter->setAccessibleName(t()->task_block.reports_title());
    connect(m_filter, &SegmentedChoice::chosen, this, [this](int index) {
        if (m_controller)
            m_controller->setShowDone(index == 1);
    });
    column->addWidget(m_filter);

    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("backlog-source-dropdown"));
    // The signal `activated` comes from a user's choice, and m_updating additionally shuts out the
    // time in which refresh() refills the box.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        if (m_controller && !m_updating)
            m_controller->setTaskSource(m_source->itemData(index).toString());
    });
    column->addWidget(m_source);

    m_newTask = new QLineEdit(this);
    m_newTask->setObjectName(QStringLiteral("calendar-add-task-field"));
    m_newTask->setPlaceholderText(t()->calendar.add_task_hint());
    // Named as well: a screen reader does not read a placeholder as the field's name.
    m_newTask->setAccessibleName(t()->calendar.add_task_hint());
    m_newTask->setClearButtonEnabled(false);
    // Empty for now: the icon's colour depends on the theme, so setTheme draws it.
    m_addIcon = m_newTask->addAction(QIcon(), QLineEdit::LeadingPosition);
    AccessibleRoles::nameFieldButtons(m_newTask, QString());
    connect(m_newTask, &QLineEdit::returnPressed, this, &CalendarSidePanel::submitNewTask);
    column->addWidget(m_newTask);

    m_imports = new QWidget(this);
    m_imports->setObjectName(QStringLiteral("calendar-import-buttons"));
    // Installs itself on m_imports, which then owns it; rebuildImportButtons gets it back through
    // layout().
    new WrapRowLayout(m_imports, 2, 0);
    column->addWidget(m_imports);

    m_listStack = new QStackedWidget(this);
    m_listStack->setObjectName(QStringLiteral("calendar-task-list"));
    // The stack has two pages: this one for a message or the spinner, the other for the rows.
    // rebuildList chooses between them.
    m_listState = new QWidget(m_listStack);
    new QVBoxLayout(m_listState);
    m_list = new QScrollArea(m_listStack);
    m_list->setObjectName(QStringLiteral("calendar-backlog-list"));
    // Lets the list follow the viewport's width while keeping the minimum height that setRows
    // gives it, which is what makes it scroll.
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: it scrolls to the task that takes the focus.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_rows = new Rows(m_list);
    m_listStack->addWidget(m_listState);
    m_listStack->addWidget(m_list);
    // Room for a few rows however short the window; the screen scrolls the panel below that.
    m_listStack->setMinimumHeight(72);
    // The only stretch in the column, so spare height goes to the list.
    column->addWidget(m_listStack, 1);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setProperty(ThemeRole::property, QByteArray(ThemeRole::divider));
    divider->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(divider);
    m_miniMonth = new MiniMonth(
        [this](const DateTime& day) {
            if (m_controller)
                m_controller->selectDay(day);
        },
        this);
    column->addWidget(m_miniMonth);
}

void CalendarSidePanel::setTheme(const AppTheme& theme) {
    m_theme = theme;
    // The number is part of ListShown and of every row key, so raising it makes refresh() build
    // the rows anew. That is needed because rows take their colours when they are built.
    ++m_themeGeneration;
    m_addIcon->setIcon(QIcon(tintedIcon(QStringLiteral("add"), 18, theme.colors.onSurfaceVariant, devicePixelRatioF())));
    m_filter->setColors(theme.colors.primary, theme.colors.onSurface, theme.colors.outlineVariant, 16);
    refresh();
}

// The name to show for a source id; an id not in the table is shown as it is. The table is built
// once, so the own source, whose label follows the language, is looked up outside it.
QString CalendarSidePanel::sourceLabel(const QString& id) {
    static const std::map<QString, QString> labels{
        {QStringLiteral("trello"), QStringLiteral("Trello")},
        {QStringLiteral("github"), QStringLiteral("GitHub")},
        {QStringLiteral("asana"), QStringLiteral("Asana")},
        {QStringLiteral("monday"), QStringLiteral("monday.com")},
        {QStringLiteral("jira"), QStringLiteral("Jira")},
        {QStringLiteral("linear"), QStringLiteral("Linear")},
        {QStringLiteral("todoist"), QStringLiteral("Todoist")},
        {QStringLiteral("notion"), QStringLiteral("Notion")},
        {QStringLiteral("slack"), QStringLiteral("Slack")},
        {QStringLiteral("teams"), QStringLiteral("Microsoft Teams")},
        {QStringLiteral("gmail"), QStringLiteral("Gmail")},
    };
    if (id == CalendarScreenData::kOwnSource)
        return t()->calendar.backlog_source_quarn();
    const auto it = labels.find(id);
    return it == labels.end() ? id : it->second;
}

// Copies the controller's state into all parts of the panel. Without a controller it does nothing.
// It can be called often: import buttons and rows that have not changed are kept.
void CalendarSidePanel::refresh() {
    if (!m_controller)
        return;
    const CalendarController::Data& data = m_controller->data();
    // Emptying and refilling the box below changes its current index; the flag keeps that from
    // being taken for a choice of source.
    m_updating = true;
    const bool done = m_controller->showDone();
    m_filter->setSelected(done ? 1 : 0);
    AccessibleRoles::setReading(m_list, done ? t()->calendar.done_title() : t()->calendar.backlog_title());
    // The box is of use only on the backlog side and with at least one connected source beside the
    // own one.
    m_source->setVisible(!done && !data.connectedSources.isEmpty());
    m_source->clear();
    m_source->addItem(sourceLabel(CalendarScreenData::kOwnSource), CalendarScreenData::kOwnSource);
    for (const QString& id : data.connectedSources)
        m_source->addItem(sourceLabel(id), id);
    // findData gives -1 when the current source is no longer in the list; max turns that into 0,
    // the own source, which was added first.
    m_source->setCurrentIndex(std::max(0, m_source->findData(data.taskSource)));
    // Tasks are typed in on the completed side or in the own backlog, not while another source's
    // tasks are listed.
    m_newTask->setVisible(done || data.taskSource == CalendarScreenData::kOwnSource);
    m_updating = false;
    rebuildImportButtons();
    rebuildList();
    m_miniMonth->show(data.dayStart, data.now, m_theme);
}

// Called by a row as its drag starts and ends. The start also stops Rows from removing rows on
// scrolling; the end brings in a rebuild that was put off meanwhile.
void CalendarSidePanel::rowDragging(bool dragging) {
    m_rowDragging = dragging;
    m_rows->setHolding(dragging);
    if (dragging || !m_listPending)
        return;
    // The drop that ends the drag may have refreshed the screen: the list follows once it returns.
    QTimer::singleShot(0, this, [this] {
        // Asked again when the timer fires: by then a new drag may have begun, a refresh may have
        // rebuilt the list, or the controller may be gone.
        if (m_rowDragging || !m_listPending || !m_controller)
            return;
        rebuildList();
    });
}

// Builds a snapshot of what should be shown, stops if it equals the last one, and otherwise puts
// up an error, a spinner, the empty text or the rows. The caller must have checked m_controller.
void CalendarSidePanel::rebuildList() {
    // The dragged row carries the gesture: the list is rebuilt when the drag is over.
    m_listPending = m_rowDragging;
    if (m_rowDragging)
        return;
    const CalendarController::Data& data = m_controller->data();
    const bool done = m_controller->showDone();
    const bool ownSource = data.taskSource == CalendarScreenData::kOwnSource;
    const AsyncValue<std::vector<Task>> empty = AsyncValue<std::vector<Task>>::data({});
    // Completed tasks win over the choice of source. When the controller holds no entry for the
    // source's tasks, an empty list stands in, which leads to the text for an empty source. Copy
    // counts are left out on the completed side, so a change in them doesn't rebuild that list.
    ListShown shown{.tasks = done ? data.completed : (ownSource ? data.ownBacklog : data.sourceTasks.value_or(empty)),
                    .done = done,
                    .emptyText = done        ? t()->calendar.no_completed_tasks()
                                 : ownSource ? t()->calendar.no_backlog_tasks()
                                             : t()->calendar.no_source_tasks(),
                    .selectedId = m_controller->selectedTaskId(),
                    .copyCounts = done ? std::map<QString, int>() : data.copyCounts,
                    .theme = m_themeGeneration};
    // m_listShown is empty before the first build, so that one always goes through.
    if (m_listShown && m_listShown->same(shown))
        return;
    m_listShown = shown;
    const AsyncValue<std::vector<Task>>& tasks = shown.tasks;

    QLayout* stateLayout = m_listState->layout();
    // Clears the last message or spinner. takeAt gives up the item but not its widget, so both are
    // deleted.
    while (QLayoutItem* item = stateLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Drops the rows and puts the widget on the state page, whose layout gives it a parent that
    // owns it.
    const auto showState = [&](QWidget* widget) {
        m_rows->setRows(0, {});
        stateLayout->addWidget(widget);
        stateLayout->setAlignment(widget, Qt::AlignCenter);
        m_listStack->setCurrentWidget(m_listState);
    };
    const std::vector<Task>* list = tasks.valueOrNull();
    // An error shows only when no new load is running. While reloading, tasks that are already
    // there stay listed, and without any the spinner below appears.
    if (tasks.hasError() && !tasks.isLoading()) {
        auto* label = new QLabel(t()->dashboard.error(tasks.errorText()));
        label->setWordWrap(true);
        label->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
        showState(label);
        return;
    }
    if (!list) {
        auto* spinner = new CircularSpinner;
        spinner->setColor(m_theme.colors.primary);
        showState(spinner);
        return;
    }
    if (list->empty()) {
        auto* label = new QLabel(shown.emptyText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        showState(label);
        return;
    }
    // Shown first: the rows are built for the size it is laid out to.
    m_listStack->setCurrentWidget(m_list);
    // The snapshot is captured by value, because Rows calls this later, as the user scrolls, when
    // this function has long returned.
    m_rows->setRows(list->size(), [this, shown](std::size_t index, QWidget* parent) -> QWidget* {
        const Task& task = shown.tasks.valueOrNull()->at(index);
        const QString id = task.id.value_or(QString());
        const auto count = shown.copyCounts.find(id);
        auto* chip = new TaskChip(task, {.isCompleted = shown.done,
                                         .isSelected = shown.selectedId == id,
                                         .copyCount = count == shown.copyCounts.end() ? 0 : count->second,
                                         .subtitle = std::nullopt});
        chip->setTheme(m_theme);
        QPointer<CalendarController> controller = m_controller;
        // Completed tasks can't be dragged or scheduled by key. The tap's timer has the controller
        // as its context, so Qt drops the call if the controller is destroyed before it runs.
        auto* row = new TaskRow(
            chip, !shown.done, m_theme,
            [controller, id] {
                // Selecting rebuilds this list, the tapped row among them: after the release returns.
                if (controller)
                    QTimer::singleShot(0, controller, [controller, id] { controller->selectTask(id); });
            },
            [panel = QPointer<CalendarSidePanel>(this)](bool dragging) {
                // The end of a drag may be reported after the row and even the panel are gone.
                if (panel)
                    panel->rowDragging(dragging);
            },
            [panel = QPointer<CalendarSidePanel>(this), task] {
                if (panel)
                    emit panel->scheduleRequested(task);
            },
            parent);
        // Built from the task's id so that old and new rows of one task share it; setRows uses it
        // to give the focus back after a rebuild.
        row->setObjectName(QStringLiteral("backlog-task-") + id);
        return row;
    }, [shown](std::size_t index) { return rowKey(shown, index); });
}

// Joins everything that makes one row differ from another into a text; equal texts let Rows keep
// the widget. A new detail that the row shows or passes on has to be added here too, or a kept row
// would go on showing the old value.
QString CalendarSidePanel::rowKey(const ListShown& shown, std::size_t index) {
    const Task& task = shown.tasks.valueOrNull()->at(index);
    const QString id = task.id.value_or(QString());
    // Tasks without an id can't be told apart reliably, so their rows are always built anew.
    if (id.isEmpty())
        return {};
    // A missing value still takes its place in the list, so the fields after it don't shift.
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QStringLiteral("-")); };
    const auto time = [](const std::optional<DateTime>& value) {
        return value ? value->toIso8601() : QStringLiteral("-");
    };
    const auto count = shown.copyCounts.find(id);
    // What the row shows and what its keys hand on, in this language and look.
    return QStringList{id, task.title, text(task.notes), task.status, time(task.scheduledStart),
                       time(task.scheduledEnd), QString::number(task.estimatedDurationMinutes.value_or(-1)),
                       task.category ? task.category->displayName + task.category->colorHex : QString(),
                       QString::number(task.categoryId.value_or(-1)), text(task.sourceTaskId),
                       time(task.completedAt), text(task.externalProvider), text(task.externalEventId),
                       time(task.updatedAt), QString::number(shown.done), QString::number(shown.selectedId == id),
                       QString::number(count == shown.copyCounts.end() ? 0 : count->second),
                       QString::number(shown.theme), shown.emptyText}
        .join(QChar(0x1f));
}

// The name of the icon for a source, handed to tintedIcon; an id that is not in the table gives an
// empty name.
QString CalendarSidePanel::importIcon(const QString& id) {
    static const std::map<QString, QString> icons{
        {QStringLiteral("github"), QStringLiteral("code")},      {QStringLiteral("asana"), QStringLiteral("check_circle")},
        {QStringLiteral("monday"), QStringLiteral("dashboard")}, {QStringLiteral("jira"), QStringLiteral("bug")},
        {QStringLiteral("linear"), QStringLiteral("timeline")},  {QStringLiteral("todoist"), QStringLiteral("checklist")},
        {QStringLiteral("notion"), QStringLiteral("article")},   {QStringLiteral("slack"), QStringLiteral("tag")},
        {QStringLiteral("teams"), QStringLiteral("groups")},     {QStringLiteral("gmail"), QStringLiteral("mail")},
    };
    const auto it = icons.find(id);
    return it == icons.end() ? QString() : it->second;
}

void CalendarSidePanel::rebuildImportButtons() {
    // The buttons follow the order of BacklogImportSources::all(), not that in which services were
    // connected. A connected source that is not in that table gets no button.
    QStringList ids;
    for (const BacklogImportSource& source : BacklogImportSources::all())
        if (m_controller->data().connectedSources.contains(source.id))
            ids << source.id;
    QLayout* layout = m_imports->layout();
    const auto texts = t();
    const QString style = QStringLiteral("QToolButton { font-size: 12px; padding: 1px 4px; color: %1; border: none; }")
                              .arg(m_theme.colors.primary.name());
    // The check for an empty layout matters on the first call: with no sources both id lists are
    // empty and equal, yet the code must go on to the end, where the empty strip is hidden.
    if (ids == m_importIds && !layout->isEmpty()) {
        // Same buttons: only the texts, colours and icons follow the language and the theme.
        for (const QString& id : ids)
            if (auto* button = m_imports->findChild<QToolButton*>(QStringLiteral("import-from-") + id +
                                                                  QStringLiteral("-button"))) {
                button->setText(BacklogImportSources::find(id)->launcherLabel(*texts));
                button->setStyleSheet(style);
                button->setIcon(QIcon(tintedIcon(importIcon(id), 14, m_theme.colors.primary, devicePixelRatioF())));
            }
        return;
    }
    m_importIds = ids;
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& id : ids) {
        // A small text button with the service's icon; they wrap two or more to a line.
        auto* button = new QToolButton(m_imports);
        button->setObjectName(QStringLiteral("import-from-") + id + QStringLiteral("-button"));
        button->setText(BacklogImportSources::find(id)->launcherLabel(*texts));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(14, 14));
        button->setIcon(QIcon(tintedIcon(importIcon(id), 14, m_theme.colors.primary, devicePixelRatioF())));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(style);
        // On the narrowest panel a long label is cut at its end rather than widening the panel.
        button->setMinimumWidth(kImportButtonMinWidth);
        button->setToolTip(button->text());
        connect(button, &QToolButton::clicked, this, [this, id] { emit importRequested(id); });
        layout->addWidget(button);
    }
    // Widgets made later join the end of the window's Tab chain; this puts the buttons back where
    // the strip stands.
    placeInTabOrderAfter(m_imports, m_imports->findChildren<QWidget*>());
    m_imports->setVisible(!ids.isEmpty());
}

// Tasks already in the backlog are turned away, as dropping them here would change nothing.
bool CalendarSidePanel::acceptsTask(const Task& task) const {
    return task.statusEnum() != TaskStatus::backlog;
}

// The drop position is ignored: the task only loses its schedule, and the list shows it after the
// controller's next refresh.
void CalendarSidePanel::dropTask(const Task& task, const QPoint&) {
    if (m_controller)
        fireAndForget(m_controller->unschedule(task), kCalendarSidePanelTag, QStringLiteral("Failed to unschedule a task"));
}

void CalendarSidePanel::submitNewTask() {
    if (!m_controller)
        return;
    // Called before the submit first waits, while the controller is known to be alive.
    CalendarController* controller = m_controller;
    fireAndForget(
        submitFieldText(m_newTask,
                        [controller](QString text) { return controller->submitNewTask(std::move(text)); }),
        kCalendarSidePanelTag, QStringLiteral("Failed to add a task"));
}

// Sends the field's text to `create` and gives it back if that fails. The parameters are taken by
// value, so they live in the coroutine's frame through the wait, where references could dangle.
// The guarded pointer shows whether the field still exists afterwards.
QCoro::Task<void> CalendarSidePanel::submitFieldText(QPointer<QLineEdit> field,
                                                     std::function<QCoro::Task<bool>(QString)> create) {
    if (!field)
        co_return;
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        co_return;
    // Emptied before the wait, so the next task can be typed at once. If "Buy milk" is refused, it
    // comes back as long as the field is still empty; if "Call" was typed meanwhile, that stays.
    field->clear();
    bool created = false;
    // The exception is kept aside so that the text is restored first; it is thrown on at the end
    // to reach whoever awaits this task.
    std::exception_ptr failure;
    try {
        // Inside the try, so an exception thrown by the call itself is caught just like one from
        // the wait. The text goes on as typed; trimming serves the empty check and the
        // announcement.
        QCoro::Task<bool> creating = create(text);
        created = co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    // The field may have been closed with the screen meanwhile.
    if (!created && field && field->text().isEmpty())
        field->setText(text);
    // The focus stays in the field: the task it added is told.
    if (created && field)
        announce(field, t()->calendar.a11y_task_added(text.trimmed()));
    if (failure)
        std::rethrow_exception(failure);
}
