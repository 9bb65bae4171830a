#pragma once

#include "ui/dismissible_dialog.h"

class CircularSpinner;
class QLabel;
class QPushButton;

// A question with a bold title, a text and two actions: a plain cancel button and a filled confirm
// button (in the accent colour, or red for a destructive action). Escape and a click outside count as
// cancel; so does Enter in a destructive one, whose default and first focus is its cancel button. A dialog that stays open while its action runs (`keepsOpenOnConfirm`) reports the press with
// `confirmed` and is closed by its owner; while busy a spinner turns and neither button answers, though both keep the focus they have.
class ConfirmDialog : public DismissibleDialog {
    Q_OBJECT
  public:
    struct Texts {
        QString title;
        QString text;
        QString cancel;
        QString confirm;
    };

    ConfirmDialog(const Texts& texts, bool destructive, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    void setKeepsOpenOnConfirm(bool keep) { m_keepOpen = keep; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

  signals:
    void confirmed();

  protected:
    void reject() override;

  private:
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    CircularSpinner* m_spinner;
    bool m_keepOpen = false;
    bool m_busy = false;
};

// The filled red style of a destructive button.
QString destructiveButtonStyle();
