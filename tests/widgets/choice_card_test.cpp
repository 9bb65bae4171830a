#include "widgets/choice_card.h"

#include "fakes/await_task.h"

#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace choice_card_test {

namespace {

// The settings look: an unselected card lets what lies under it show; a change of selection on
// screen moves over 250 ms and ends selected.
TEST(ChoiceCard, ThePlainLookHasNoFillAndASelectionMoves) {
    QWidget holder;
    QPalette red = holder.palette();
    red.setColor(QPalette::Window, Qt::red);
    holder.setPalette(red);
    holder.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&holder);
    auto* card = new ChoiceCard(ScreenIcon::Kind::cloudCheck);
    card->setTexts(QStringLiteral("Offline only"), QStringLiteral("Everything stays here."));
    card->setPlainWhenUnselected(true);
    layout->addWidget(card);
    holder.resize(500, 120);
    holder.show();
    processEvents();

    const QPoint inside = card->geometry().topRight() + QPoint(-30, 6); // no text there
    EXPECT_EQ(holder.grab().toImage().pixelColor(inside).rgb(), QColor(Qt::red).rgb());

    card->setSelected(true);
    EXPECT_EQ(card->selectionAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(card->selectionAnimation().duration(), ChoiceCard::kSelectionMs);
    EXPECT_TRUE(card->isSelected());
}

} // namespace

} // namespace choice_card_test
