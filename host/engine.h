#pragma once

#include "host/engine_project.h"
#include "host/plugin_registry.h"
#include "platform/channel/engine_handle.h"

#include <QLibrary>
#include <QString>

#include <map>
#include <memory>

class InProcessMessenger;
class QWidget;

// The running application code: loaded from the project's application-code file beside the executable,
// talking to the host only through the messenger it is handed.
class Engine : public PluginRegistry {
public:
    // None, with `error` set, when the application code cannot be loaded or has no entry.
    static std::unique_ptr<Engine> load(const EngineProject& project, const QString& executableDir, QString* error);
    ~Engine() override;

    BinaryMessenger* messenger() const;
    PluginRegistrar* registrarForPlugin(const QString& pluginName) override;

    // Runs the application code's entry, which fills `view`; false when it reports a failure.
    bool run(QWidget* view);

private:
    Engine() = default;

    std::unique_ptr<QLibrary> m_library; // never unloaded: objects of the application code may outlive the engine
    AppEntryFunction m_entry = nullptr;
    std::unique_ptr<InProcessMessenger> m_messenger;
    QStringList m_arguments;
    EngineHandle m_handle;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
};
