#pragma once

#include <QLayout>

#include <vector>

// Items side by side that wrap onto further lines when the width runs out; its height follows the
// width it is given. With `spread` the free width of each line goes between its items, so a line of
// two has them at both ends; otherwise the items stand at the start. Each item is vertically centred
// on its line.
class WrapRowLayout : public QLayout {
  public:
    explicit WrapRowLayout(QWidget* parent = nullptr, int spacing = 8, int lineSpacing = 8,
                           bool spread = false);
    ~WrapRowLayout() override;

    // Whether it asks for the width of all its items on one line (the default) or only for that of
    // its widest item, so that it never widens what holds it.
    void setPrefersOneLine(bool oneLine) { m_prefersOneLine = oneLine; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Lays the items out in `rect`; only measures when `apply` is false. Answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
    bool m_spread;
    bool m_prefersOneLine = true;
};
