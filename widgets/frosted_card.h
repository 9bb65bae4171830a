#pragma once

#include <QFrame>

// A translucent rounded card over a decorative background.
class FrostedCard : public QFrame {
    Q_OBJECT
  public:
    explicit FrostedCard(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
