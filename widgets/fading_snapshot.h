#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

// A change of look shown as a fade: a picture of what was shown, laid over its parent, under which the change
// is made unseen, then faded out through the property "opacity" onto a picture of the new look. The widget
// covers its parent opaquely and each frame only blends the two pictures: nothing under it is painted again
// until the fade ends (a repaint of the whole window per frame is what made a fade cost its time).
class FadingSnapshot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

  public:
    static constexpr int kDurationMs = 200;

    // Makes `change` to the look of `parent` under a picture of how it shows now, then fades from that picture
    // to the new look over kDurationMs. The old picture, the change and the new picture (each about a repaint
    // of the whole window) are made on turns of the event loop of their own, so that the window answers in
    // between. A change asked while an earlier one still waits for its turn joins it under the same picture;
    // one asked during a fade starts from what the fade shows. Clicks go through to what lies beneath; the
    // widget is gone when the fade ends.
    static void fadeOver(QWidget* parent, std::function<void()> change);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    FadingSnapshot(const QPixmap& before, QWidget* parent);

    // Asks for the next step on a later turn of the event loop.
    void stepLater();
    // Makes the next waiting change, or, once none waits, draws the new picture and starts the fade.
    void step();
    // Draws `band` of the parent into the new picture.
    void drawBand(const QRect& band);

    QPixmap m_before;
    QPixmap m_after; // null until the changes are made
    int m_drawn = 0; // bands of m_after drawn
    std::vector<std::function<void()>> m_changes;
    bool m_fading = false;
    double m_opacity = 1.0;
};
