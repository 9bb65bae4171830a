#pragma once

#include "widgets/list_card_look.h"
#include "widgets/list_row_delegate.h"

#include <QAccessible>

// Paints one card of the apps or websites list from the rows of QuickClassifyModel: the avatar in the
// category's colour, the name (with a globe on the websites tab), the category and its badge, the
// "Map to..." drop-down and, for the user's own mappings, the reset button. Clicks on the drop-down and
// the reset button are reported, and so are Enter or Space (the drop-down) and Delete (the reset) on the
// current card; Delete on a card without a mapping of the user's says why it resets nothing.
class QuickClassifyDelegate : public ListRowDelegate {
    Q_OBJECT
  public:
    using Look = ListCardLook;
    struct Texts {
        QString mapTo, customOverride, systemDefault, resetTooltip;
        QString deleteRefused; // Delete on an item that follows the system default
    };

    static constexpr int kRowHeight = 80;
    static constexpr int kCardGap = 8;
    static constexpr int kDropDownWidth = 200;

    enum Action { dropDown, reset };

    QuickClassifyDelegate(bool websites, QAbstractItemView* view);

    void setLook(const Look& look) { m_look = look; }
    void setTexts(const Texts& texts) { m_texts = texts; }

    // Where the parts of a card lie within its row.
    static QRect cardRect(const QRect& row);
    static QRect dropDownRect(const QRect& row, bool overridden);
    static QRect resetRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  signals:
    // The drop-down of the row was clicked; `below` is the global point under its bottom-left corner.
    void dropDownClicked(const QModelIndex& index, const QPoint& below);
    void resetClicked(const QModelIndex& index);

  protected:
    std::vector<HitArea> hitAreas(const QRect& row, const QModelIndex& index) const override;
    int keyAction(const QModelIndex& index, int key) const override;
    void trigger(const QModelIndex& index, int action, const QPoint& below) override;
    // Enter opens the row's menu of categories.
    QString enterActionName(const QModelIndex&) const override { return QAccessibleActionInterface::showMenuAction(); }
    QString refusal(const QModelIndex& index, int key) const override;

  private:
    bool m_websites;
    Look m_look;
    Texts m_texts;
};
