#pragma once

#include <QDialog>
#include <QPointer>

// A dialog that a click outside it closes, as its Cancel would. A window-modal dialog never hears of
// such a click (the toolkit drops input to the window it blocks), so this one opens without the
// toolkit's modality and blocks that window itself: while it is shown, every mouse, wheel and key
// event for its parent's window is swallowed, and a press there rejects the dialog.
class DismissibleDialog : public QDialog {
    Q_OBJECT
  public:
    explicit DismissibleDialog(QWidget* parent = nullptr);
    ~DismissibleDialog() override;

    void setVisible(bool visible) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isBlocked(QObject* target) const;

    QPointer<QWidget> m_blocked;
    bool m_rejectQueued = false;
};
