/*
 * Builds a row of checkable buttons that act as one choice whose value the owner holds. A click or
 * an arrow key goes out as `chosen` and leaves the selection as it was; the highlight moves when
 * the owner answers with setSelected. The button group's ids are the label positions, and
 * selection, key handling, object names and corner rounding count on that.
 */
#include "widgets/segmented_choice.h"

#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

SegmentedChoice::SegmentedChoice(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    AccessibleRoles::setRole(this, QAccessible::Grouping);
    AccessibleRoles::setRovingGroup(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new RoleButton(labels[i], QAccessible::RadioButton, this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->installEventFilter(this);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    // The value changes only through setSelected: a click asks, the stored value answers.
    m_group->setExclusive(false);
    // Qt has toggled the clicked button by the time this runs, so setSelected puts the old state
    // back before the owner hears of the click. With segment 0 selected, a click on 2 checks 2,
    // the call unchecks it, and chosen(2) follows; a click on 0 itself unchecks it and the call
    // checks it again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        setSelected(m_selected);
        emit chosen(id);
    });
    restyle();
    placeTabStop();
}

// Only what changed is set: Qt tells each setting as a change, and a screen reader would hear every
// segment named again on each refresh.
void SegmentedChoice::setLabels(const QStringList& labels) {
    for (int i = 0; i < labels.size(); ++i)
        if (QAbstractButton* button = m_group->button(i); button && button->text() != labels[i])
            button->setText(labels[i]);
}

// Emits nothing, so an owner can call it from its `chosen` handler without a loop. An index
// without a segment, such as the initial -1, leaves all of them unchecked.
void SegmentedChoice::setSelected(int index) {
    m_selected = index;
    for (QAbstractButton* button : m_group->buttons()) {
        const bool checked = m_group->id(button) == index;
        if (button->isChecked() != checked) {
            button->setChecked(checked);
            AccessibleRoles::notifyChecked(button);
        }
    }
    placeTabStop();
}

void SegmentedChoice::setSegmentNames(const QStringList& names) {
    for (int i = 0; i < names.size(); ++i)
        if (QAbstractButton* button = m_group->button(i))
            AccessibleRoles::setReading(button, names[i]);
}

// Segments other than the stop keep ClickFocus, so the mouse can still focus them while Tab passes
// them by.
void SegmentedChoice::placeTabStop() {
    const int stop = m_group->button(m_selected) ? m_selected : 0;
    for (QAbstractButton* button : m_group->buttons())
        button->setFocusPolicy(m_group->id(button) == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool SegmentedChoice::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (event->type() != QEvent::KeyPress || !button || m_group->id(button) < 0)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int count = int(m_group->buttons().size());
    const int at = m_group->id(button);
    int to = -1;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Adding count keeps the dividend from going below zero: of three segments, Left on 0
        // gives (0 + 3 - 1) % 3 = 2, and Right on 2 gives 3 % 3 = 0.
        to = (at + count - 1) % count;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        to = (at + 1) % count;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // The keypad flag is let through because macOS sets it on the arrow keys; with Ctrl, Shift or
    // Alt held the key is left to the button.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QWidget::eventFilter(watched, event);
    // Focus moves first, so it stays in the group whatever the choice rebuilds around it.
    m_group->button(to)->setFocus(Qt::TabFocusReason);
    // The selection waits for the owner here too. Returning true keeps the arrow from the button,
    // whose own handling could move the focus again.
    emit chosen(to);
    return true;
}

QWidget* SegmentedChoice::segment(int index) const {
    return m_group->button(index);
}

void SegmentedChoice::setColors(const QColor& accent, const QColor& text, const QColor& border,
                                double radius) {
    m_accent = accent;
    m_text = text;
    m_border = border;
    m_radius = radius;
    restyle();
}

void SegmentedChoice::restyle() {
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* button : buttons) {
        const int id = m_group->id(button);
        // The name is read at each restyle, so one given to this widget after construction reaches
        // the segments with the next setColors.
        button->setObjectName(objectName() + QStringLiteral("-%1").arg(id));
        const QString left = id == 0 ? QStringLiteral("%1px").arg(m_radius) : QStringLiteral("0px");
        const QString right =
            id == int(buttons.size()) - 1 ? QStringLiteral("%1px").arg(m_radius) : QStringLiteral("0px");
        // Segments after the first drop their left border, so neighbours share one line. Focus
        // trades padding for border above and below (5 + 1 = 4 + 2), which keeps the height the
        // same.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2; "
                           "border-left-width: %3; padding: 5px 12px; font-size: 12px; font-weight: 600; "
                           "border-top-left-radius: %4; border-bottom-left-radius: %4; "
                           "border-top-right-radius: %5; border-bottom-right-radius: %5; }"
                           "QPushButton:hover { background-color: %6; }"
                           "QPushButton:checked { background-color: %7; color: %8; }"
                           "QPushButton:focus { border: 2px solid %8; padding: 4px 11px; }")
                .arg(cssColor(m_text), cssColor(m_border),
                     id == 0 ? QStringLiteral("1px") : QStringLiteral("0px"), left, right,
                     cssColor(withAlpha(m_accent, 0.08)), cssColor(withAlpha(m_accent, 0.18)),
                     cssColor(m_accent)));
    }
}
