#include "widgets/choice_card.h"

#include "ui/theme_applier.h"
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
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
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
    for (QLabel* label : {m_title, m_description})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChoiceCard::setTexts(const QString& title, const QString& description) {
    m_title->setText(title);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

QString ChoiceCard::title() const {
    return m_title->text();
}

void ChoiceCard::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DecorativeBackground::isDark(palette());
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = m_selected ? accent : palette().color(QPalette::Base);
    fill.setAlphaF(m_selected ? (dark ? 0.18f : 0.08f) : (dark ? 0.5f : 0.7f));
    QColor border = m_selected ? accent : palette().color(QPalette::Mid);
    if (!m_selected && (m_hovered || hasFocus()))
        border = accent.lighter(dark ? 80 : 130);
    const qreal width = m_selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, width));
    p.drawPath(shape);

    if (m_iconSlot) {
        const QRectF badge = m_iconSlot->geometry();
        QColor tint = accent;
        tint.setAlphaF(m_selected ? 0.22f : 0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(badge, 10, 10);
        ScreenIcon::paint(p, badge.adjusted(9, 9, -9, -9), *m_icon, accent);
    }
    if (m_selected)
        ScreenIcon::paint(p, QRectF(m_tickSlot->geometry()), ScreenIcon::Kind::checkCircleFilled, accent);
}

void ChoiceCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void ChoiceCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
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
