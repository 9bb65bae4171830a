#pragma once

#include "widgets/screen_icon.h"

#include <QFrame>
#include <QVariantAnimation>

#include <optional>

class QLabel;

// A selectable card of a list of choices (a role, a storage mode, a language): an optional
// icon badge, a title, an optional description and a tick while selected. The selected card
// is outlined in the accent colour. A change of selection while shown moves over kSelectionMs.
class ChoiceCard : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kSelectionMs = 250;

    explicit ChoiceCard(std::optional<ScreenIcon::Kind> icon = std::nullopt, QWidget* parent = nullptr);

    // The settings look: an unselected card has no fill, a faint grey outline and a grey icon; the
    // selected one its title in the accent colour.
    void setPlainWhenUnselected(bool plain);
    // The change of selection on screen; tests drive its time.
    QVariantAnimation& selectionAnimation() { return m_selection; }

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
    bool m_plain = false;
    double m_progress = 0; // 0 unselected, 1 selected; between while the change moves
    QVariantAnimation m_selection;
};
