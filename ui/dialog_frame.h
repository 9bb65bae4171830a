#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;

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
