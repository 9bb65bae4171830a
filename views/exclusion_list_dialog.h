#pragma once

#include "controllers/exclusion_list_controller.h"

#include "ui/dismissible_dialog.h"

class QLineEdit;
class QVBoxLayout;
class QWidget;

// The dialog in which the user edits one exclusion list: an input with ADD, the list with a delete
// button per entry, and DONE. Every change is stored at once (ExclusionListController); closing
// writes nothing. Enter in the input adds, like ADD; DONE, Escape or a click outside close it.
class ExclusionListDialog : public DismissibleDialog {
    Q_OBJECT
  public:
    ExclusionListDialog(ProviderContainer& container, ExclusionListController::Kind kind,
                        const QString& title, QWidget* parent = nullptr);

    ExclusionListController* controller() const { return m_controller; }
    QLineEdit* input() const { return m_input; }

  private:
    void addEntry();
    void redraw();

    ExclusionListController* m_controller;
    QLineEdit* m_input;
    QWidget* m_box;
    QVBoxLayout* m_rows;
};
