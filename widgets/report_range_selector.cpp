/*
 * Shows a period's label between two chevrons and reports what the user asks for; it holds no
 * dates itself. A chevron emits shiftRequested() with -1 or 1, and the owner is expected to answer
 * through setRange() with the new label. The flag m_opensDatePicker decides whether the label acts
 * as a button or as plain text, and restyle() derives icon, cursor, focus and colours from it and
 * the stored theme colours.
 */
#include "widgets/report_range_selector.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/theme/app_theme.h"
#include "widgets/tinted_icon.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {

// Leaves out icon, name and colours: the constructor names each button and restyle() gives it the
// rest.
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
    // Made in screen order, which is the order Tab follows.
    m_back = chevron(this);
    m_label = new QPushButton(this);
    m_forward = chevron(this);
    const auto texts = t();
    m_back->setAccessibleName(texts->dashboard.previous_period());
    m_back->setToolTip(texts->dashboard.previous_period());
    m_forward->setAccessibleName(texts->dashboard.next_period());
    m_forward->setToolTip(texts->dashboard.next_period());
    m_label->setFlat(true);
    m_label->setIconSize(QSize(16, 16));
    row->addWidget(m_back);
    // Equal stretches on both sides keep the label in the middle while its text changes length.
    row->addStretch();
    row->addWidget(m_label);
    row->addStretch();
    row->addWidget(m_forward);
    connect(m_back, &QToolButton::clicked, this, [this] { emit shiftRequested(-1); });
    connect(m_forward, &QToolButton::clicked, this, [this] { emit shiftRequested(1); });
    connect(m_label, &QPushButton::clicked, this, [this] {
        // The label stays an enabled button in both modes, so a click on plain text does arrive
        // here and is dropped. The flag is read at the time of the click, so setRange() needs no
        // reconnecting.
        if (m_opensDatePicker)
            emit datePickerRequested();
    });
    // Comes last because it uses all three buttons.
    restyle();
}

void ReportRangeSelector::setRange(const QString& label, bool opensDatePicker) {
    m_label->setText(label);
    // A new text alone needs no restyling; only a change of mode alters icon, cursor and focus
    // policy, and restyle() builds icons and style sheets anew each time.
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
    // The icons are rendered in device pixels for this ratio, so they stay sharp on a high-density
    // screen.
    const qreal ratio = devicePixelRatioF();
    m_back->setIcon(tintedIcon(QStringLiteral("chevron_left"), 18, m_text, ratio));
    m_forward->setIcon(tintedIcon(QStringLiteral("chevron_right"), 18, m_text, ratio));
    m_label->setIcon(m_opensDatePicker ? QIcon(tintedIcon(QStringLiteral("calendar"), 16, m_primary, ratio))
                                       : QIcon());
    m_label->setCursor(m_opensDatePicker ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A Tab stop only while it opens the date picker; otherwise it is the range's text.
    m_label->setFocusPolicy(m_opensDatePicker ? Qt::StrongFocus : Qt::NoFocus);
    // The focus shows as a border in the primary colour; unfocused the border is there but clear, so
    // nothing moves.
    m_label->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; font-weight: 600;"
                       " border: 2px solid transparent; border-radius: 6px; padding: 2px 6px; }"
                       "QPushButton:focus { border-color: %2; }")
            .arg(m_text.name(QColor::HexArgb), m_primary.name(QColor::HexArgb)));
    // The hover fill is the text colour at alpha 20 of 255, about 8 percent, so it shows on light
    // and dark themes alike. Black text gives #14000000; HexArgb is needed, as the plain form
    // would drop the alpha.
    const QString chevronStyle =
        QStringLiteral("QToolButton { background: transparent; border: 2px solid transparent; border-radius: 6px; }"
                       "QToolButton:hover { background: %1; }"
                       "QToolButton:focus { border-color: %2; }")
            .arg(QColor(m_text.red(), m_text.green(), m_text.blue(), 20).name(QColor::HexArgb),
                 m_primary.name(QColor::HexArgb));
    m_back->setStyleSheet(chevronStyle);
    m_forward->setStyleSheet(chevronStyle);
    // The selector names the class, so the frame's border does not pass on to the buttons inside.
    setStyleSheet(QStringLiteral("ReportRangeSelector { border: 1px solid %1; border-radius: 8px; }")
                      .arg(m_border.name(QColor::HexArgb)));
}
