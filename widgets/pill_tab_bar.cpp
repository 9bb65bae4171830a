#include "widgets/pill_tab_bar.h"

#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

PillTabBar::PillTabBar(QWidget* parent)
    : QWidget(parent), m_row(new QWidget), m_layout(new QHBoxLayout(m_row)), m_group(new QButtonGroup(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // the tabs are the stops
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(m_row);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // An exclusive group: Qt leaves the Tab stop on the tab last focused, the arrows reach the others.
    m_group->setExclusive(true);
    AccessibleRoles::setRovingGroup(m_row);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit currentChanged(id); });
}

void PillTabBar::setTabs(const QStringList& titles) {
    const int current = currentIndex();
    const QList<QAbstractButton*> old = m_group->buttons();
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton* button = i < old.size() ? static_cast<QPushButton*>(old[i]) : nullptr;
        if (!button) {
            button = new QPushButton(m_row);
            button->setObjectName(objectName() + QStringLiteral("-%1").arg(i));
            button->setCheckable(true);
            // A page tab, selected or not; not a check box.
            AccessibleRoles::setRole(button, QAccessible::PageTab);
            button->setCursor(Qt::PointingHandCursor);
            // Tab reaches the selected tab and the arrows the others, as in a group of radio buttons; a
            // click gives no focus, so the ring shows only where the keyboard is.
            button->setFocusPolicy(Qt::TabFocus);
            m_group->addButton(button, i);
            m_layout->insertWidget(i, button);
        }
        button->setText(titles[i]);
    }
    // The tabs come where the bar stands, before the pages below it that may be made first.
    QList<QWidget*> tabs;
    for (QAbstractButton* button : m_group->buttons())
        tabs << button;
    placeInTabOrderAfter(this, tabs);
    setCurrentIndex(current < 0 ? 0 : current);
    restyle();
}


void PillTabBar::setCurrentIndex(int index) {
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

int PillTabBar::currentIndex() const {
    return m_group->checkedId();
}

QWidget* PillTabBar::tabButton(int index) const {
    return m_group->button(index);
}

void PillTabBar::setColors(const QColor& accent, const QColor& muted) {
    m_accent = accent;
    m_muted = muted;
    restyle();
}

void PillTabBar::restyle() {
    m_row->setStyleSheet(
        QStringLiteral(
            // The focus ring takes the place of a transparent border, so a focused pill keeps its size.
            "QPushButton { background-color: transparent; color: %1; border: 2px solid transparent; "
            "border-radius: 17px; padding: 6px 16px; font-size: 14px; font-weight: 600; }"
            "QPushButton:hover { background-color: %2; }"
            "QPushButton:checked { background-color: %3; color: #ffffff; }"
            "QPushButton:focus { border-color: %3; }"
            "QPushButton:checked:focus { border-color: %1; }")
            .arg(cssColor(m_muted), cssColor(withAlpha(m_accent, 0.08)), cssColor(m_accent)));
    // The pills' height is known once the style sheet has sized them.
    int height = 0;
    for (QAbstractButton* button : m_group->buttons()) {
        button->ensurePolished();
        height = std::max(height, button->sizeHint().height());
    }
    setFixedHeight(height + 4);
}
