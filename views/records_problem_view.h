#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class RecordsProblemController;

// The records database cannot be used: the file, the problem and the ways forward, filling the window.
// Paints the controller's state and forwards the clicks.
class RecordsProblemView : public QWidget {
    Q_OBJECT
  public:
    explicit RecordsProblemView(RecordsProblemController* controller, QWidget* parent = nullptr);

  private:
    void refresh();

    RecordsProblemController* m_controller;
    QLabel* m_status;
    QPushButton* m_restore;
    QPushButton* m_fresh;
    QPushButton* m_tryAgain;
    QPushButton* m_quit;
};
