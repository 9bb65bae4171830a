#pragma once

#include "widgets/screen_icon.h"

#include <QFrame>

class QLabel;

// A tinted information box: an icon in its colour, a bold title and a text.
class InfoTile : public QFrame {
    Q_OBJECT
  public:
    InfoTile(ScreenIcon::Kind icon, const QColor& colour, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ScreenIcon::Kind m_icon;
    QColor m_colour;
    QWidget* m_iconSlot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
};
