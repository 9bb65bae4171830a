#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A compact single-choice selector: segments side by side in one outlined box, the chosen one filled.
// It shows the value it is given; a click only reports the segment (the owner sets the value once stored).
// For the keyboard and assistive technology it is a radio group: one Tab stop (the chosen segment), the
// arrows move to the neighbouring segment and choose it, Enter and Space choose the focused one.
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
    // What assistive technology reads for each segment (the labels when not given), e.g. with the
    // name of what is being chosen for: "Coding: Focus".
    void setSegmentNames(const QStringList& names);

  signals:
    void chosen(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void restyle();
    // Only the chosen segment (the first while none is) is reached by Tab.
    void placeTabStop();

    QButtonGroup* m_group;
    int m_selected = -1;
    QColor m_accent = QColor(QStringLiteral("#0078D4"));
    QColor m_text = Qt::black;
    QColor m_border = Qt::lightGray;
    double m_radius = 8;
};
