#include "widgets/settings_row.h"

#include "ui/theme_applier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

SettingsRow::SettingsRow(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_subtitle(new QLabel(subtitle, this)),
      m_texts(new QVBoxLayout), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_layout->setSpacing(14);
    m_title->setObjectName(QStringLiteral("settings-row-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    m_subtitle->setObjectName(QStringLiteral("settings-row-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 12px;"));
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_texts->setSpacing(3);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    m_layout->addLayout(m_texts, 1);
    if (trailing) {
        trailing->setParent(this);
        m_layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SettingsRow::setLeading(QWidget* leading) {
    leading->setParent(this);
    m_layout->insertWidget(0, leading, 0, Qt::AlignVCenter);
}

QLabel* SettingsRow::addDetailLine(const QString& text) {
    auto* line = new QLabel(text, this);
    line->setObjectName(QStringLiteral("settings-row-detail"));
    line->setTextFormat(Qt::PlainText);
    line->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    line->setStyleSheet(QStringLiteral("font-size: 11px;"));
    m_texts->addWidget(line);
    return line;
}

void SettingsRow::setClickable(bool clickable) {
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
