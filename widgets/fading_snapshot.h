#pragma once

#include <QPixmap>
#include <QWidget>

// A change of look shown as a fade: a picture of what was shown, laid over its parent and faded out
// through the property "opacity" onto a picture of what shows now. Both pictures are taken once; each
// frame only blends them, and the widget covers its parent opaquely, so nothing under it is painted again
// until the fade ends (a repaint of the whole window per frame is what made the fade cost its time).
class FadingSnapshot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

  public:
    static constexpr int kDurationMs = 200;

    // Fades `parent` from `before` (taken with grab() before the change) to how it shows now, over
    // kDurationMs. A fade still running is part of `before` and gives way to the new one. Clicks go
    // through to what lies beneath; the widget is gone when the fade ends.
    static FadingSnapshot* fade(QWidget* parent, const QPixmap& before);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    FadingSnapshot(const QPixmap& before, const QPixmap& after, QWidget* parent);

    QPixmap m_before;
    QPixmap m_after;
    double m_opacity = 1.0;
};
