/*
 * Lays out a column of task chips at positions known in advance, but builds chip widgets only for
 * rows near the visible part. One chip with a subtitle and one without are built to measure their
 * kinds, and the running tops made from those heights size the rows area and turn a vertical
 * position into a row. Showing the section, moves and resizes along its ancestors, and paints over
 * missing chips lead to buildRowsInView(), which fills the gaps.
 */
#include "widgets/task_block_section.h"

#include "widgets/task_chip.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows built beyond each edge of the visible part, so a short scroll finds them ready.
constexpr int kRowsMargin = 400;

// The height built at once, before the block is on screen: a screenful.
int firstScreenful() {
    // At least 600 pixels, so a screen 400 high still gives 600; without a screen, 1080.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::max(screen->availableGeometry().height(), 600) : 1080;
}

} // namespace

// The area the chips lie in: as tall as all rows together, each chip as wide as the area.
class TaskBlockSection::Rows : public QWidget {
  public:
    Rows(TaskBlockSection* section) : QWidget(section), m_section(section) {}
    QSize hint;

    QSize sizeHint() const override { return hint; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // Chips already built take the new width first, then rows that came into view are built.
        m_section->placeRows();
        m_section->buildRowsInView();
    }
    void moveEvent(QMoveEvent*) override { m_section->buildRowsInView(); }
    void paintEvent(QPaintEvent* event) override {
        // Every way into view is watched; should one be missed, the rows painted empty are built next.
        const auto [first, last] = m_section->rowsBetween(event->rect().top(), event->rect().bottom());
        for (std::size_t row = first; row < last; ++row)
            if (!m_section->m_chips[row]) {
                // Building waits for the event loop, because it adds and shows child widgets,
                // which doesn't belong inside a paint. One call covers all rows in view, hence the
                // return.
                QTimer::singleShot(0, m_section, &TaskBlockSection::buildRowsInView);
                return;
            }
    }

  private:
    TaskBlockSection* m_section;
};

TaskBlockSection::TaskBlockSection(const ReportsTaskBlockController::Content& content, const AppTheme& theme,
                                   QWidget* parent)
    : TaskBlockSection(std::make_shared<const ReportsTaskBlockController::Content>(content), theme, parent) {}

TaskBlockSection::TaskBlockSection(std::shared_ptr<const ReportsTaskBlockController::Content> content,
                                   const AppTheme& theme, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_tasks(m_content->chips), m_theme(theme),
      m_count(new QLabel(m_content->countLine, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_count->setObjectName(QStringLiteral("task-block-count"));
    const QColor muted =
        theme.colors.onSurfaceVariant.isValid() ? theme.colors.onSurfaceVariant : QColor(Qt::gray);
    m_count->setStyleSheet(
        QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(muted.name(QColor::HexArgb)));
    layout->addWidget(m_count);
    layout->addSpacing(8);
    // Without tasks the rows area is never created, which is why later methods test m_rows for
    // null.
    if (m_tasks.empty()) {
        m_empty = new QLabel(m_content->emptyText, this);
        m_empty->setObjectName(QStringLiteral("task-block-empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        m_empty->setStyleSheet(
            QStringLiteral("font-size: 13px; color: %1; padding: 16px;").arg(muted.name(QColor::HexArgb)));
        layout->addWidget(m_empty);
        return;
    }
    m_rows = new Rows(this);
    m_rows->setObjectName(QStringLiteral("task-block-rows"));
    // The slots must exist before the loop below, since rowHeight() may build a chip and store it
    // here.
    m_chips.assign(m_tasks.size(), nullptr);
    m_tops.reserve(m_tasks.size() + 1);
    int top = 0;
    for (std::size_t row = 0; row < m_tasks.size(); ++row) {
        m_tops.push_back(top);
        top += rowHeight(row);
    }
    // One entry more than there are rows: heights 60, 40 and 60 give tops 0, 60, 100 and 160, so
    // row r ends at m_tops[r + 1].
    m_tops.push_back(top);
    m_rows->setFixedHeight(top);
    layout->addWidget(m_rows);
    const int screenful = firstScreenful();
    // Chips built for measuring are skipped, or a second one would replace them in m_chips.
    for (std::size_t row = 0; row < m_tasks.size() && m_tops[row] < screenful; ++row)
        if (!m_chips[row])
            buildChip(row);
    placeRows();
}

QWidget* TaskBlockSection::rowsArea() const {
    return m_rows;
}

// A negative height means this kind is not measured yet.
int TaskBlockSection::rowHeight(std::size_t row) {
    int& height = m_tasks[row].subtitle ? m_heightWithSubtitle : m_heightWithoutSubtitle;
    if (height < 0) {
        // The chips of one kind are alike in height: the first one built measures them all.
        const TaskChip* chip = buildChip(row);
        height = chip->sizeHint().height();
        m_rows->hint.setWidth(std::max(m_rows->hint.width(), chip->sizeHint().width()));
        m_rows->setMinimumWidth(std::max(m_rows->minimumWidth(), chip->minimumSizeHint().width()));
    }
    return height;
}

// The chip is owned by m_rows and still has no place; placeChip() positions and shows it.
TaskChip* TaskBlockSection::buildChip(std::size_t row) {
    const ReportsTaskBlockController::Chip& task = m_tasks[row];
    auto* chip = new TaskChip(task.task, {task.isCompleted, false, 0, task.subtitle}, m_rows);
    chip->setObjectName(task.key);
    chip->setTheme(m_theme);
    m_chips[row] = chip;
    return chip;
}

std::pair<std::size_t, std::size_t> TaskBlockSection::rowsBetween(int top, int bottom) const {
    // How many rows start at or before line `y`.
    const auto start = [this](int y) {
        return std::size_t(std::upper_bound(m_tops.begin(), m_tops.end() - 1, y) - m_tops.begin());
    };
    return {std::max<std::size_t>(start(top), 1) - 1, start(bottom)};
}

void TaskBlockSection::placeChip(std::size_t row) {
    TaskChip* chip = m_chips[row];
    chip->setGeometry(0, m_tops[row], m_rows->width(), m_tops[row + 1] - m_tops[row]);
    // A child added to a parent already on screen stays hidden until shown.
    chip->show();
}

void TaskBlockSection::placeRows() {
    if (!m_rows)
        return;
    m_rows->hint.setHeight(m_tops.back());
    for (std::size_t row = 0; row < m_chips.size(); ++row)
        if (m_chips[row])
            placeChip(row);
}

void TaskBlockSection::buildRowsInView() {
    if (!m_rows || !m_rows->isVisible())
        return;
    // The visible region is clipped by the ancestors, so inside a scroll area it covers only the
    // part scrolled into view.
    const QRect view = m_rows->visibleRegion().boundingRect();
    if (view.isEmpty())
        return;
    const auto [first, last] = rowsBetween(view.top() - kRowsMargin, view.bottom() + kRowsMargin);
    for (std::size_t row = first; row < last; ++row)
        if (!m_chips[row]) {
            buildChip(row);
            placeChip(row);
        }
}

// Old filters are removed first, so widgets that are no longer ancestors stop reporting; those
// destroyed meanwhile have become null.
void TaskBlockSection::watchAncestors() {
    for (const QPointer<QWidget>& watched : m_watched)
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    for (QWidget* ancestor = this; ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.emplace_back(ancestor);
    }
}

bool TaskBlockSection::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        buildRowsInView();
        break;
    case QEvent::ParentChange:
        // A new parent anywhere in the chain changes the ancestors above it, so the whole chain is
        // taken again.
        watchAncestors();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TaskBlockSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_rows) {
        // The chain is taken at show time, as the section may have been placed in other widgets
        // since construction.
        watchAncestors();
        buildRowsInView();
    }
}
