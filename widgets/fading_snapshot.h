#pragma once

#include <QPixmap>
#include <QWidget>

// A picture of what was shown, laid over its parent and faded out through the property "opacity". It
// paints the picture at its opacity itself: a graphics effect would draw the whole picture into a buffer
// of its own on every frame of the fade.
class FadingSnapshot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

  public:
    // Covers `parent` with `picture`; clicks go through to what lies beneath.
    FadingSnapshot(const QPixmap& picture, QWidget* parent);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};
