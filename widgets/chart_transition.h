#pragma once

#include <QFont>
#include <QVariantAnimation>

class QWidget;

// The charts' change animation: a linear progress from 0 to 1 over 150 ms that repaints only the chart.
class ChartTransition {
  public:
    static constexpr int kDurationMs = 150;

    explicit ChartTransition(QWidget* chart);

    double progress() const { return m_progress; }
    // Starts again from 0.
    void restart();
    // Jumps to the end.
    void finish();

  private:
    QWidget* m_chart;
    QVariantAnimation m_animation;
    double m_progress = 1;
};

// The font at `pixels` pixels, for chart texts that keep their size whatever the screen's font size.
QFont chartFont(QFont font, int pixels);
