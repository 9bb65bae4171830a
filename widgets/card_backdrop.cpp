/*
 * Fills the backdrop with a scroll area and places the card in its content between stretches on
 * all four sides.
 */
#include "widgets/card_backdrop.h"

#include "widgets/frosted_card.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CardBackdrop::CardBackdrop(Direction direction, const QMargins& margins, QWidget* parent)
    : DecorativeBackground(direction, parent) {
    auto* scroll = new TransparentScrollArea(this);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(margins);
    auto* centring = new QHBoxLayout;
    // Stretches on both sides share the spare room equally, which centres the card; without spare
    // room they shrink to nothing.
    outer->addStretch();
    outer->addLayout(centring);
    outer->addStretch();
    m_card = new FrostedCard(content);
    centring->addStretch();
    centring->addWidget(m_card);
    centring->addStretch();
    scroll->setContent(content);

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
}
