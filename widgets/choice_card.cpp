/*
 * Builds a card from two labels and empty slot widgets, and paints the rest itself: fill, outline,
 * badge, icon and tick. Every painted difference between unselected and selected is blended by
 * m_progress, which setSelected animates or sets at once. A click or key press only emits
 * clicked(); the card does not select itself, so its owner has to answer with setSelected, and
 * deselect the other cards of the list.
 */
#include "widgets/choice_card.h"

#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/decorative_background.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ChoiceCard::ChoiceCard(std::optional<ScreenIcon::Kind> icon, QWidget* parent) : QFrame(parent), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    AccessibleRoles::setRole(this, QAccessible::RadioButton);
    AccessibleRoles::setSelected(this, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_selection.setDuration(kSelectionMs);
    m_selection.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_selection, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update(); // this card only
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    // The slot only reserves room in the layout; paintEvent draws the badge and icon at its
    // geometry. Without an icon there is no slot, and the texts start at the left margin.
    if (m_icon) {
        m_iconSlot = new QWidget(this);
        m_iconSlot->setFixedSize(40, 40);
        m_iconSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_iconSlot, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    m_description->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_description->setStyleSheet(QStringLiteral("font-size: 13px;"));
    m_description->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    m_tickSlot = new QWidget(this);
    m_tickSlot->setFixedSize(22, 22);
    row->addWidget(m_tickSlot, 0, Qt::AlignVCenter);
    // Mouse events over the texts go straight to the card, which handles the click.
    for (QLabel* label : {m_title, m_description})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChoiceCard::setTexts(const QString& title, const QString& description) {
    m_title->setText(title);
    m_description->setText(description);
    // A hidden label takes no room, so a card without a description shrinks to its title.
    m_description->setVisible(!description.isEmpty());
    setAccessibleName(title);
    setAccessibleDescription(description);
}

QString ChoiceCard::title() const {
    return m_title->text();
}

void ChoiceCard::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    AccessibleRoles::setSelected(this, selected);
    const double target = selected ? 1.0 : 0.0;
    m_selection.stop();
    // Starts from the progress reached so far, so a change reversed midway does not jump:
    // deselected at 0.6, the card runs from 0.6 back to 0. A card that is not visible takes its
    // final look at once.
    if (isVisible()) {
        m_selection.setStartValue(m_progress);
        m_selection.setEndValue(target);
        m_selection.start();
    } else {
        m_progress = target;
    }
    if (m_plain)
        m_title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;%1")
                                   .arg(selected ? QStringLiteral(" color: palette(highlight);") : QString()));
    update();
}

void ChoiceCard::setPlainWhenUnselected(bool plain) {
    m_plain = plain;
    // setSelected returns early when nothing changes, so the flag is flipped first and then set
    // back through it. m_plain must already hold the new value, since setSelected reads it to
    // style the title.
    m_selected = !m_selected; // draws the title again in the new look
    setSelected(!m_selected);
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DecorativeBackground::isDark(palette());
    const QColor accent = palette().color(QPalette::Highlight);
    // Blends each channel linearly, alpha included: 0 gives the first colour, 1 the second. On a
    // dark palette the usual fill goes from alpha 0.5 to 0.18, so it stands at 0.34 halfway.
    const auto mix = [](QColor from, QColor to, double at) {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * at),
                                float(from.greenF() + (to.greenF() - from.greenF()) * at),
                                float(from.blueF() + (to.blueF() - from.blueF()) * at),
                                float(from.alphaF() + (to.alphaF() - from.alphaF()) * at));
    };
    const QColor grey(127, 127, 127);
    QColor restFill = m_plain ? QColor(Qt::transparent) : palette().color(QPalette::Base);
    if (!m_plain)
        restFill.setAlphaF(dark ? 0.5f : 0.7f);
    QColor chosenFill = accent;
    chosenFill.setAlphaF(dark ? 0.18f : 0.08f);
    QColor restBorder = m_plain ? QColor(grey.red(), grey.green(), grey.blue(), 51) : palette().color(QPalette::Mid);
    // Hover and focus show only on an unselected card. A factor below 100 makes lighter() darken,
    // so the outline is a darker accent on dark palettes and a lighter one on light palettes.
    if (!m_selected && (m_hovered || hasFocus()))
        restBorder = accent.lighter(dark ? 80 : 130);
    const QColor fill = mix(restFill, chosenFill, m_progress);
    const QColor border = mix(restBorder, accent, m_progress);
    // The outline grows from 1 to 2 pixels. The box is inset by half of that, because the pen is
    // centred on the path and its outer half would otherwise be clipped at the widget's edge.
    const qreal width = 1 + m_progress;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, width));
    p.drawPath(shape);

    if (m_iconSlot) {
        const QRectF badge = m_iconSlot->geometry();
        const QColor restIcon = m_plain ? grey : accent;
        QColor tint = mix(restIcon, accent, m_progress);
        // Only the badge behind the icon is faint, from alpha 0.12 to 0.22; the icon is painted
        // with a freshly mixed colour.
        tint.setAlphaF(float(0.12 + 0.10 * m_progress));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(badge, 10, 10);
        ScreenIcon::paint(p, badge.adjusted(9, 9, -9, -9), *m_icon, mix(restIcon, accent, m_progress));
    }
    if (m_progress > 0) {
        p.setOpacity(m_progress);
        ScreenIcon::paint(p, QRectF(m_tickSlot->geometry()), ScreenIcon::Kind::checkCircleFilled, accent);
        p.setOpacity(1);
    }
}

void ChoiceCard::mouseReleaseEvent(QMouseEvent* event) {
    // The widget that took the press also gets the release when the pointer has left it, so
    // dragging off the card before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void ChoiceCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        // Returning without the base class keeps the event accepted; QFrame would ignore it and
        // pass the key on to the parent widget.
        return;
    }
    QFrame::keyPressEvent(event);
}

void ChoiceCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void ChoiceCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}
