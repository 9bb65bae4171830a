#include "widgets/report_range_selector.h"

#include "services/theme/app_theme.h"
#include "widgets/tinted_icon.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {

QToolButton* chevron(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

ReportRangeSelector::ReportRangeSelector(QWidget* parent) : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    m_back = chevron(this);
    m_forward = chevron(this);
    m_label = new QPushButton(this);
    m_label->setFlat(true);
    m_label->setIconSize(QSize(16, 16));
    row->addWidget(m_back);
    row->addStretch();
    row->addWidget(m_label);
    row->addStretch();
    row->addWidget(m_forward);
    connect(m_back, &QToolButton::clicked, this, [this] { emit shiftRequested(-1); });
    connect(m_forward, &QToolButton::clicked, this, [this] { emit shiftRequested(1); });
    connect(m_label, &QPushButton::clicked, this, [this] {
        if (m_opensDatePicker)
            emit datePickerRequested();
    });
    restyle();
}

void ReportRangeSelector::setRange(const QString& label, bool opensDatePicker) {
    m_label->setText(label);
    if (m_opensDatePicker != opensDatePicker) {
        m_opensDatePicker = opensDatePicker;
        restyle();
    }
}

void ReportRangeSelector::setTheme(const AppTheme& theme) {
    m_primary = theme.colors.primary;
    m_text = theme.textColor;
    m_border = theme.dividerColor;
    restyle();
}

void ReportRangeSelector::restyle() {
    const qreal ratio = devicePixelRatioF();
    m_back->setIcon(tintedIcon(QStringLiteral("chevron_left"), 18, m_text, ratio));
    m_forward->setIcon(tintedIcon(QStringLiteral("chevron_right"), 18, m_text, ratio));
    m_label->setIcon(m_opensDatePicker ? QIcon(tintedIcon(QStringLiteral("calendar"), 16, m_primary, ratio))
                                       : QIcon());
    m_label->setCursor(m_opensDatePicker ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_label->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 4px 8px; }")
            .arg(m_text.name(QColor::HexArgb)));
    setStyleSheet(QStringLiteral("ReportRangeSelector { border: 1px solid %1; border-radius: 8px; }")
                      .arg(m_border.name(QColor::HexArgb)));
}
