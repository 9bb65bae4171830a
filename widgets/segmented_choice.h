#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A compact single-choice selector: segments side by side in one outlined box, the chosen one filled.
// It shows the value it is given; a click only reports the segment (the owner sets the value once stored).
class SegmentedChoice : public QWidget {
    Q_OBJECT
  public:
    explicit SegmentedChoice(const QStringList& labels, QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    void setSelected(int index);
    int selected() const { return m_selected; }
    void setColors(const QColor& accent, const QColor& text, const QColor& border, double radius);
    // The button of segment `index` (object name "<this object's name>-<index>").
    QWidget* segment(int index) const;

  signals:
    void chosen(int index);

  private:
    void restyle();

    QButtonGroup* m_group;
    int m_selected = -1;
    QColor m_accent = QColor(QStringLiteral("#0078D4"));
    QColor m_text = Qt::black;
    QColor m_border = Qt::lightGray;
    double m_radius = 8;
};
