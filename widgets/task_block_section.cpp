#include "widgets/task_block_section.h"

#include "widgets/task_chip.h"

#include <QLabel>
#include <QVBoxLayout>

TaskBlockSection::TaskBlockSection(const ReportsTaskBlockController::Content& content, const AppTheme& theme,
                                   QWidget* parent)
    : QWidget(parent), m_count(new QLabel(content.countLine, this)) {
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
    if (content.chips.empty()) {
        m_empty = new QLabel(content.emptyText, this);
        m_empty->setObjectName(QStringLiteral("task-block-empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        m_empty->setStyleSheet(
            QStringLiteral("font-size: 13px; color: %1; padding: 16px;").arg(muted.name(QColor::HexArgb)));
        layout->addWidget(m_empty);
        return;
    }
    for (const ReportsTaskBlockController::Chip& chip : content.chips) {
        auto* widget = new TaskChip(chip.task, {chip.isCompleted, false, 0, chip.subtitle}, this);
        widget->setObjectName(chip.key);
        widget->setTheme(theme);
        layout->addWidget(widget);
        m_chips.push_back(widget);
    }
}
