#include "widgets/report_interval_selector.h"

#include "services/theme/app_theme.h"
#include "widgets/enter_key_click.h"

#include <QHBoxLayout>
#include <QPushButton>

ReportIntervalSelector::ReportIntervalSelector(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (ReportInterval interval : kReportIntervals) {
        auto* button = new QPushButton(reportIntervalTitle(interval), this);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        clickOnEnter({button});
        connect(button, &QPushButton::clicked, this, [this, interval] {
            setSelected(interval);
            emit intervalSelected(interval);
        });
        m_segments[size_t(interval)] = button;
        row->addWidget(button);
    }
    restyle();
}

void ReportIntervalSelector::setSelected(ReportInterval interval) {
    if (m_selected == interval)
        return;
    m_selected = interval;
    restyle();
}

void ReportIntervalSelector::setTheme(const AppTheme& theme) {
    m_primary = theme.colors.primary;
    m_text = theme.textColor;
    m_border = theme.dividerColor;
    restyle();
}

void ReportIntervalSelector::restyle() {
    setStyleSheet(QStringLiteral("ReportIntervalSelector { border: 1px solid %1; border-radius: 8px; }")
                      .arg(m_border.name(QColor::HexArgb)));
    setAttribute(Qt::WA_StyledBackground);
    for (ReportInterval interval : kReportIntervals) {
        const bool selected = interval == m_selected;
        m_segments[size_t(interval)]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; font-weight: %3;"
                           " border: 2px solid transparent; border-radius: 6px; padding: 4px 12px; }"
                           "QPushButton:focus { border-color: %4; }")
                .arg(selected ? m_primary.name() : QStringLiteral("transparent"),
                     selected ? QStringLiteral("white") : m_text.name(QColor::HexArgb),
                     selected ? QStringLiteral("bold") : QStringLiteral("normal"),
                     // On the filled segment the ring is drawn in the text colour, elsewhere in the primary one.
                     selected ? m_text.name(QColor::HexArgb) : m_primary.name()));
    }
}
