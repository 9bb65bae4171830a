/*
 * Keeps a row of checkable buttons acting as one radio group, with m_selected as the single truth
 * and restyle() bringing the buttons in line with it. Clicks and arrow keys both end in choose(),
 * which selects and then emits intervalSelected(). setSelected() is the silent way in for the
 * owner and emits nothing, so it can be called from a handler of that signal without a loop.
 */
#include "widgets/report_interval_selector.h"

#include "services/theme/app_theme.h"
#include "widgets/accessible_control.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QKeyEvent>
#include <QPushButton>

ReportIntervalSelector::ReportIntervalSelector(QWidget* parent) : QWidget(parent) {
    AccessibleRoles::setRole(this, QAccessible::Grouping);
    AccessibleRoles::setRovingGroup(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (ReportInterval interval : kReportIntervals) {
        auto* button = new RoleButton(reportIntervalTitle(interval), QAccessible::RadioButton, this);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setCheckable(true);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, interval] { choose(interval); });
        // The enum value is the array index, here and in eventFilter(), so the intervals must
        // number 0 to 3 without gaps.
        m_segments[size_t(interval)] = button;
        row->addWidget(button);
    }
    // Called directly, since setSelected() returns early for the interval already held. It touches
    // every segment, so all must exist by now.
    restyle();
}

void ReportIntervalSelector::setSelected(ReportInterval interval) {
    if (m_selected == interval)
        return;
    m_selected = interval;
    restyle();
}

void ReportIntervalSelector::choose(ReportInterval interval) {
    setSelected(interval);
    // A tap on the chosen segment would uncheck it: it stays chosen.
    m_segments[size_t(interval)]->setChecked(true);
    // Sent even when the interval was already chosen.
    emit intervalSelected(interval);
}

// Sees the segments' key presses before the buttons do; returning true keeps a handled arrow from
// the button's own arrow handling.
bool ReportIntervalSelector::eventFilter(QObject* watched, QEvent* event) {
    const auto at = std::find(m_segments.begin(), m_segments.end(), watched);
    if (event->type() != QEvent::KeyPress || at == m_segments.end())
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int step = key->key() == Qt::Key_Left || key->key() == Qt::Key_Up      ? -1
                     : key->key() == Qt::Key_Right || key->key() == Qt::Key_Down ? 1
                                                                                 : 0;
    // Arrow keys may carry the keypad modifier, on macOS as a rule, so it is ignored; with Shift,
    // Ctrl or the like the key passes through.
    if (step == 0 || (key->modifiers() & ~Qt::KeypadModifier))
        return QWidget::eventFilter(watched, event);
    const auto count = int(m_segments.size());
    // Wraps at both ends. With 4 segments, Left on the first gives (0 - 1 + 4) % 4 = 3 and Right
    // on the last (3 + 1 + 4) % 4 = 0; adding count keeps the left operand from going negative.
    const int to = (int(at - m_segments.begin()) + step + count) % count;
    // The focus moves first, so it stays in the group whatever the choice changes around it.
    m_segments[size_t(to)]->setFocus(Qt::TabFocusReason);
    choose(ReportInterval(to));
    return true;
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
    // A plain QWidget subclass does not draw a style sheet's border without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    for (ReportInterval interval : kReportIntervals) {
        const bool selected = interval == m_selected;
        QPushButton* segment = m_segments[size_t(interval)];
        if (segment->isChecked() != selected) {
            // setChecked() emits toggled() but not clicked(), so this does not lead back into
            // choose().
            segment->setChecked(selected);
            AccessibleRoles::notifyChecked(segment);
        }
        // Only the selected segment is reached by Tab; the arrows reach the others.
        segment->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
        segment->setStyleSheet(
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
