#pragma once

#include "widgets/decorative_background.h"

#include <QMargins>

class FrostedCard;

// A decorative backdrop with one frosted card in its middle; the whole scrolls when the
// window is smaller than the card.
class CardBackdrop : public DecorativeBackground {
    Q_OBJECT
  public:
    CardBackdrop(Direction direction, const QMargins& margins, QWidget* parent = nullptr);

    FrostedCard* card() const { return m_card; }

  private:
    FrostedCard* m_card;
};
