#pragma once

#include "controllers/feedback_controller.h"

#include "ui/dismissible_dialog.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class SegmentedChoice;

// The modal dialog in which the user sends a bug report, an idea or another remark: the kind, the
// message, whether diagnostics go with it, then a confirmation once it is stored. A thin view over
// FeedbackController; closing it (Cancel, Done, Escape or a click outside) discards its state.
class FeedbackPanel : public DismissibleDialog {
    Q_OBJECT
  public:
    explicit FeedbackPanel(ProviderContainer& container, QWidget* parent = nullptr);

    FeedbackController* controller() const { return m_controller; }
    QPlainTextEdit* messageField() const { return m_message; }

  private:
    QWidget* buildForm();
    QWidget* buildConfirmation();
    void refresh();

    FeedbackController* m_controller;
    QStackedLayout* m_pages = nullptr;
    SegmentedChoice* m_kinds = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_error = nullptr;
    QCheckBox* m_context = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};
