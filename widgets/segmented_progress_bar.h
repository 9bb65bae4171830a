#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A progress bar of equal segments, one per step: every segment up to the current one is
// filled. Moving to another step animates the fill.
class SegmentedProgressBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAnimationMs = 300;

    explicit SegmentedProgressBar(int count, QWidget* parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int index);
    // Ends a running fill animation at its target.
    void finishAnimation();
    // The filled share of a segment (0 to 1) as drawn now.
    qreal fillOf(int index) const;

    QSize sizeHint() const override { return {240, 6}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_count;
    int m_current = 0;
    qreal m_shown = 0; // the animated position of the fill's end, in segments
    QVariantAnimation m_animation;
};
