#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for a backup destination's access token: a hidden single-line field, CANCEL and CONNECT.
// CONNECT accepts with the field's text without surrounding blanks; any other close gives nothing.
class BackupTokenDialog : public QDialog {
    Q_OBJECT
  public:
    BackupTokenDialog(const QString& providerLabel, QWidget* parent = nullptr);

    QString token() const;
    QLineEdit* field() const { return m_field; }

  private:
    QLineEdit* m_field;
    QPushButton* m_submit;
};
