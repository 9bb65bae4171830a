#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

// A row of tabs aligned to the start, scrolled sideways when it is wider than its place. The selected
// tab is white text on a filled pill of the accent colour, the others muted text. Tab reaches the
// selected tab and the arrow keys the others; the focused tab shows a ring, Enter or Space selects it.
class PillTabBar : public QWidget {
    Q_OBJECT
  public:
    explicit PillTabBar(QWidget* parent = nullptr);

    void setTabs(const QStringList& titles);
    void setCurrentIndex(int index);
    int currentIndex() const;
    void setColors(const QColor& accent, const QColor& muted);
    // The button of tab `index` (object name "<this object's name>-<index>").
    QWidget* tabButton(int index) const;

  signals:
    void currentChanged(int index);

  private:
    void restyle();

    QWidget* m_row;
    QHBoxLayout* m_layout;
    QButtonGroup* m_group;
    QColor m_accent = QColor(QStringLiteral("#0078D4"));
    QColor m_muted = QColor(QStringLiteral("#616161"));
};
