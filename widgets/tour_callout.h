#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The card beside a guided tour's highlighted control: an accent bar, the title, the text and a
// "Next →" button. Dark or light by the flag it is given. No step number and no way back. The title is
// a heading that takes the focus: the step's way in for the keyboard and a screen reader.
class TourCallout : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 280;
    static constexpr int kPadding = 20;
    static constexpr int kRadius = 16;
    static constexpr int kShadowBlur = 24;
    static constexpr int kShadowSpread = 2;

    TourCallout(const QString& title, const QString& body, bool isDark, std::function<void()> onNext,
                QWidget* parent = nullptr);

    bool isDark() const { return m_isDark; }
    // The step's title: where the keyboard lands when the step shows.
    QLabel* title() const { return m_title; }
    // "Next →", one Tab after the title.
    QPushButton* nextButton() const { return m_next; }
    // The card's shadow, drawn by the overlay beneath the card (it reaches past the card's
    // bounds); made once per size, so a repaint never blurs again.
    const QImage& shadow();
    // Where the shadow's top-left corner stands, in the parent's coordinates.
    QPoint shadowOrigin() const;
    static QColor cardColor(bool isDark);
    static QColor titleColor(bool isDark);
    static QColor bodyColor(bool isDark);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_isDark;
    QLabel* m_title = nullptr;
    QPushButton* m_next = nullptr;
    QImage m_shadow;
};
