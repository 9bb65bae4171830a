#include "widgets/reports_task_block.h"

#include "widgets/circular_spinner.h"
#include "widgets/task_block_section.h"

#include <QLabel>
#include <QVBoxLayout>

ReportsTaskBlock::ReportsTaskBlock(ReportsTaskBlockController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_layout(new QVBoxLayout(this)),
      m_spinner(new CircularSpinner(this)), m_error(new QLabel(this)) {
    setObjectName(QStringLiteral("reports-task-block"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->setContentsMargins(16, 16, 16, 16);
    m_error->setObjectName(QStringLiteral("task-block-error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    m_layout->addWidget(m_error);
    connect(controller, &ReportsTaskBlockController::changed, this, &ReportsTaskBlock::rebuild);
    rebuild();
}

void ReportsTaskBlock::setTheme(const AppTheme& theme) {
    m_theme = theme;
    if (theme.colors.primary.isValid())
        m_spinner->setColor(theme.colors.primary);
    // The section is painted in the new look (or with new texts): built again.
    m_lookChanged = true;
    rebuild();
}

void ReportsTaskBlock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

bool ReportsTaskBlock::isLoading() const {
    return !m_spinner->isHidden();
}

void ReportsTaskBlock::rebuild() {
    if (!m_controller)
        return;
    // A year's chips take long to build: nothing is built for a screen no one sees.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const AsyncValue<ReportsTaskBlockController::TaskList>& state = m_controller->state();
    const bool failed = state.hasError() && !state.isLoading();
    std::shared_ptr<const ReportsTaskBlockController::Content> content =
        failed ? nullptr : m_controller->content();
    // The same tasks in the same look: the section shown stays (a change that brought nothing new, or tasks
    // read anew that show as they did).
    if (m_section && content && m_shownContent && !m_lookChanged &&
        (content == m_shownContent || content->showsSameAs(*m_shownContent)))
        return;
    m_lookChanged = false;
    if (m_section) {
        m_section->hide();
        m_section->deleteLater();
    }
    m_shownContent = content;
    m_spinner->setVisible(!failed && !content);
    m_error->setVisible(failed);
    if (failed) {
        m_error->setText(QStringLiteral("Error: ") + state.errorText());
        return;
    }
    if (!content)
        return;
    m_section = new TaskBlockSection(std::move(content), m_theme, this);
    m_layout->addWidget(m_section);
}
