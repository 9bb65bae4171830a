#pragma once

#include <QString>
#include <QWidget>

#include <memory>

// A small window of its own, shown while a start waits for a running copy that does not answer, saying
// what it waits for: the main window shows nothing until the start goes on. Gone with the pointer.
std::unique_ptr<QWidget> showCopyWaitNotice();
// The start cannot run because it cannot make sure that it runs only once: `text` says why, in a box
// the user closes (on a display; nothing is shown offscreen or without widgets).
void showCannotStartBox(const QString& text);
