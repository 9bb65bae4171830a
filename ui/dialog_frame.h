#pragma once

#include <QString>

#include <initializer_list>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// The frame every dialog of the application shares: sized by its content, never by the user (no
// resize handle, no maximise or minimise button), modal to the window it stands over. A dialog that
// fixed its own size keeps it.
void fixDialogFrame(QDialog* dialog);

// A dialog's secondary action (Cancel, Done): text in the accent colour on no fill, so the filled
// main action stands out.
void stylePlainDialogButton(QPushButton* button);

// An error line under a field that keeps its place while it is empty, so a message that appears
// never moves what stands below it (a button under the pointer stays there).
void reserveErrorLine(QLabel* label, int lines);

// Shows `error` (none: hides it) in the error line `label` under `fields`: the fields are described
// by it, so a screen reader reads it with them, and a new complaint is raised as an alert, heard at
// once wherever the focus is.
void showFieldError(QLabel* label, const QString& error, std::initializer_list<QWidget*> fields);
// Raises the error line `label` again as an alert, when it shows (a form sent with the complaint already
// under its field): heard again even though its text did not change.
void raiseFieldError(QLabel* label);
