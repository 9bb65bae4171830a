#pragma once

#include <QObject>
#include <QString>

// The line a fatal signal leaves in the log (FatalTrace), with the user's last action: every key press
// and click of the application is noted as the key's name (never the character typed) and the widget it
// went to, by its class and object name (never its text).
class CrashTrace : public QObject {
    Q_OBJECT
  public:
    // Installs FatalTrace on `logPath` and the application's own watcher of input, once.
    static void install(const QString& logPath);

    explicit CrashTrace(QObject* parent = nullptr);

    // "Space on QComboBox themeMode", "click on QPushButton saveButton"; for tests.
    static QString actionOf(QObject* target, const QEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTime = 0;
};
