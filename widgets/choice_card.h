#pragma once

#include "widgets/screen_icon.h"

#include <QFrame>

#include <optional>

class QLabel;

// A selectable card of a list of choices (a role, a storage mode, a language): an optional
// icon badge, a title, an optional description and a tick while selected. The selected card
// is outlined in the accent colour.
class ChoiceCard : public QFrame {
    Q_OBJECT
  public:
    explicit ChoiceCard(std::optional<ScreenIcon::Kind> icon = std::nullopt, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description = QString());
    QString title() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    std::optional<ScreenIcon::Kind> m_icon;
    QWidget* m_iconSlot = nullptr;
    QWidget* m_tickSlot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    bool m_selected = false;
    bool m_hovered = false;
};
