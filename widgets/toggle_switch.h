#pragma once

#include <QAbstractButton>

// An on/off switch: a pill with a round knob, filled with the accent colour while on, ringed while it
// has the keyboard focus.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};
