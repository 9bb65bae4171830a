#pragma once

#include "controllers/calendar/backlog_import_controller.h"

#include "ui/dismissible_dialog.h"

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QLabel;

// The checklist of one outside service's importable cards: cards already in the backlog show checked,
// greyed and "Imported"; Import Selected turns the checked ones into backlog tasks. A thin view over
// its controller, which it owns; it is deleted when closed (Cancel, Escape or a click outside it), and
// an import under way completes anyway.
class BacklogImportDialog : public DismissibleDialog {
    Q_OBJECT
  public:
    BacklogImportDialog(BacklogImportSource source, ScreenContext context, QWidget* parent = nullptr);

    // Opens a new dialog over `parent`, blocking its window; it deletes itself when closed.
    static BacklogImportDialog* openOver(const BacklogImportSource& source, const ScreenContext& context,
                                         QWidget* parent);

    BacklogImportController* controller() const { return m_controller; }

  private:
    void refresh();

    BacklogImportController* m_controller;
    QStackedWidget* m_body;
    QWidget* m_spinnerPage;
    QLabel* m_message;
    QLabel* m_importError;
    QScrollArea* m_list;
    QPushButton* m_import;
};
