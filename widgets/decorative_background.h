#pragma once

#include <QWidget>

// The soft backdrop of the sign-in and onboarding screens: a gradient with two blurred colour
// discs, light or dark after the palette in force.
class DecorativeBackground : public QWidget {
    Q_OBJECT
  public:
    enum class Direction { vertical, diagonal };

    explicit DecorativeBackground(Direction direction, QWidget* parent = nullptr);

    // Whether the palette in force is a dark one.
    static bool isDark(const QPalette& palette);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Direction m_direction;
};
