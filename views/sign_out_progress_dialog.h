#pragma once

#include "controllers/dashboard_shell_controller.h"

#include <QDialog>
#include <QPointer>

// The modal card with a spinner and a text that stands while sign-out runs. Neither a click outside nor
// Escape closes it; only the handle it was opened with does.
class SignOutProgressDialog : public QDialog {
    Q_OBJECT
  public:
    SignOutProgressDialog(const QString& text, QWidget* parent);

    // Opens a dialog over `parent` and answers the handle that closes exactly that dialog.
    static std::unique_ptr<DashboardShellController::ProgressHandle> open(const QString& text,
                                                                          QWidget* parent);

    void reject() override {}
};
