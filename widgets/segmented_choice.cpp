#include "widgets/segmented_choice.h"

#include "ui/theme_applier.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedChoice::SegmentedChoice(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    // The value changes only through setSelected: a click asks, the stored value answers.
    m_group->setExclusive(false);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        setSelected(m_selected);
        emit chosen(id);
    });
    restyle();
}

void SegmentedChoice::setLabels(const QStringList& labels) {
    for (int i = 0; i < labels.size(); ++i)
        if (QAbstractButton* button = m_group->button(i))
            button->setText(labels[i]);
}

void SegmentedChoice::setSelected(int index) {
    m_selected = index;
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(m_group->id(button) == index);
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
        button->setObjectName(objectName() + QStringLiteral("-%1").arg(id));
        const QString left = id == 0 ? QStringLiteral("%1px").arg(m_radius) : QStringLiteral("0px");
        const QString right =
            id == int(buttons.size()) - 1 ? QStringLiteral("%1px").arg(m_radius) : QStringLiteral("0px");
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2; "
                           "border-left-width: %3; padding: 5px 12px; font-size: 12px; font-weight: 600; "
                           "border-top-left-radius: %4; border-bottom-left-radius: %4; "
                           "border-top-right-radius: %5; border-bottom-right-radius: %5; }"
                           "QPushButton:hover { background-color: %6; }"
                           "QPushButton:checked { background-color: %7; color: %8; }")
                .arg(cssColor(m_text), cssColor(m_border),
                     id == 0 ? QStringLiteral("1px") : QStringLiteral("0px"), left, right,
                     cssColor(withAlpha(m_accent, 0.08)), cssColor(withAlpha(m_accent, 0.18)),
                     cssColor(m_accent)));
    }
}
