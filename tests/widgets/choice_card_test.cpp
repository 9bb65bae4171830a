#include "widgets/choice_card.h"

#include "fakes/await_task.h"

#include <QImage>
#include <QVBoxLayout>

#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>

namespace choice_card_test {

namespace {

// The settings look: an unselected card lets what lies under it show; a change of selection on
// screen moves over 250 ms and ends looking like a card that was selected from the start.
TEST(ChoiceCard, ThePlainLookHasNoFillAndASelectionMoves) {
    QWidget holder;
    QPalette red = holder.palette();
    red.setColor(QPalette::Window, Qt::red);
    holder.setPalette(red);
    holder.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&holder);
    auto* card = new ChoiceCard(ScreenIcon::Kind::cloudCheck);
    auto* selectedAtRest = new ChoiceCard(ScreenIcon::Kind::cloudCheck);
    for (ChoiceCard* each : {card, selectedAtRest}) {
        each->setTexts(QStringLiteral("Offline only"), QStringLiteral("Everything stays here."));
        each->setPlainWhenUnselected(true);
        layout->addWidget(each);
    }
    selectedAtRest->setSelected(true); // not shown yet: no change to move through
    holder.resize(500, 240);
    holder.show();
    processEvents();

    // A point of each card's fill with no text over it.
    const auto colourIn = [&holder](const ChoiceCard* which) {
        return holder.grab().toImage().pixelColor(which->geometry().topRight() + QPoint(-30, 6));
    };
    const QColor unselected = colourIn(card);
    const QColor selected = colourIn(selectedAtRest);
    EXPECT_EQ(unselected.rgb(), QColor(Qt::red).rgb());
    ASSERT_NE(selected.rgb(), unselected.rgb());

    card->setSelected(true);
    EXPECT_TRUE(card->isSelected());
    QVariantAnimation& animation = card->selectionAnimation();
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    animation.pause(); // its time moves only as the test says
    EXPECT_EQ(colourIn(card).rgb(), unselected.rgb());

    // Half-way the colour lies strictly between the two looks, in every channel that differs.
    animation.setCurrentTime(ChoiceCard::kSelectionMs / 2);
    const QColor halfWay = colourIn(card);
    for (const auto& [name, from, at, to] :
         {std::tuple{"red", unselected.red(), halfWay.red(), selected.red()},
          std::tuple{"green", unselected.green(), halfWay.green(), selected.green()},
          std::tuple{"blue", unselected.blue(), halfWay.blue(), selected.blue()}}) {
        if (from == to)
            continue;
        EXPECT_GT(std::abs(at - from), 0) << name;
        EXPECT_GT(std::abs(to - at), 0) << name;
        EXPECT_LT(std::abs(at - from), std::abs(to - from)) << name;
        EXPECT_EQ(at > from, to > from) << name;
    }

    animation.setCurrentTime(ChoiceCard::kSelectionMs);
    EXPECT_EQ(colourIn(card).rgb(), selected.rgb());
}

} // namespace

} // namespace choice_card_test
