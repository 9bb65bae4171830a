#pragma once

#include "widgets/list_card_look.h"
#include "widgets/list_row_delegate.h"

// Paints the rows of RulesListModel: a part's caption (upper-cased by the model's text), the text of an
// empty part, and a rule's card: its priority badge, the category's dot and name in its colour (struck
// through, with the "Overridden" badge and the whole card faded, for a default rule the user replaced),
// the criteria chips, and the delete button of an own rule or the override button of a default rule.
// Clicks on those buttons, and Delete (an own rule) or Enter and Space (a default rule) on the current rule,
// are reported; Delete on a default rule says why it deletes nothing. The keyboard stops at rules only,
// never at a caption or an empty text.
class RulesListDelegate : public ListRowDelegate {
    Q_OBJECT
  public:
    struct Texts {
        QString overridden, deleteTooltip, overrideTooltip;
        // Delete on a default rule, and on one the user overrode.
        QString systemDeleteRefused, overriddenDeleteRefused;
    };
    enum class Action { none, remove, override };

    static constexpr int kRuleHeight = 74;
    static constexpr int kCaptionHeight = 28;
    static constexpr int kPartGap = 16;     // above the second part's caption
    static constexpr int kScrollBarGap = 8; // kept free at the right for the scroll bar
    static constexpr double kOverriddenOpacity = 0.45;

    explicit RulesListDelegate(QAbstractItemView* view);

    void setLook(const ListCardLook& look) { m_look = look; }
    void setTexts(const Texts& texts) { m_texts = texts; }

    // The button a rule's row shows, and where it lies within the row.
    static Action actionOf(const QModelIndex& index);
    static QRect actionRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  signals:
    void deleteClicked(const QModelIndex& index);
    void overrideClicked(const QModelIndex& index);

  protected:
    std::vector<HitArea> hitAreas(const QRect& row, const QModelIndex& index) const override;
    int keyAction(const QModelIndex& index, int key) const override;
    void trigger(const QModelIndex& index, int action, const QPoint& below) override;
    bool isFocusable(const QModelIndex& index) const override;
    QString refusal(const QModelIndex& index, int key) const override;

  private:
    void paintRule(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    ListCardLook m_look;
    Texts m_texts;
};
