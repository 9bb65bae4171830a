#pragma once

#include "controllers/exclusion_list_controller.h"

#include <QDialog>

class QLineEdit;
class QVBoxLayout;
class QWidget;

// The dialog in which the user edits one exclusion list: an input with ADD, the list with a delete
// button per entry, and DONE. Every change is stored at once (ExclusionListController); closing
// writes nothing.
class ExclusionListDialog : public QDialog {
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
