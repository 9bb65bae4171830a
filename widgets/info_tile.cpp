#include "widgets/info_tile.h"

#include "ui/theme_applier.h"
#include "widgets/decorative_background.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

InfoTile::InfoTile(ScreenIcon::Kind icon, const QColor& colour, QWidget* parent)
    : QFrame(parent), m_icon(icon), m_colour(colour) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    m_iconSlot = new QWidget(this);
    m_iconSlot->setFixedSize(24, 24);
    row->addWidget(m_iconSlot, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_text->setStyleSheet(QStringLiteral("font-size: 13px;"));
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);
}

void InfoTile::setTexts(const QString& title, const QString& text) {
    m_title->setText(title);
    m_text->setText(text);
}

void InfoTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DecorativeBackground::isDark(palette());
    QColor fill = m_colour;
    fill.setAlphaF(dark ? 0.16f : 0.08f);
    QColor border = m_colour;
    border.setAlphaF(0.35f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    ScreenIcon::paint(p, QRectF(m_iconSlot->geometry()), m_icon, m_colour);
}
