/*
 * Swaps a variable of the whole process and puts the earlier state back on destruction, before the
 * folder itself is removed.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points XDG_CONFIG_HOME at an empty temporary folder for the life of the object.
class TemporaryXdgConfigHome {
  public:
    // qgetenv gives an empty array for an unset variable too, so m_had tells the destructor
    // whether to restore or unset.
    TemporaryXdgConfigHome()
        : m_had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_old(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    ~TemporaryXdgConfigHome() {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TemporaryXdgConfigHome(const TemporaryXdgConfigHome&) = delete;
    TemporaryXdgConfigHome& operator=(const TemporaryXdgConfigHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString autostartFolder() const { return m_dir.path() + QStringLiteral("/autostart"); }

  private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_old;
};
