#include "host/engine.h"

#include "platform/channel/in_process_messenger.h"

#include <QDir>

std::unique_ptr<Engine> Engine::load(const EngineProject& project, const QString& executableDir, QString* error) {
    // By absolute path only: a library search path must never pick another file.
    const QString path = QDir(executableDir).absoluteFilePath(QString::fromStdString(project.applicationCode));
    std::unique_ptr<Engine> engine(new Engine);
    engine->m_library = std::make_unique<QLibrary>(path);
    if (!QDir::isAbsolutePath(path) || !engine->m_library->load()) {
        if (error)
            *error = QStringLiteral("cannot load the application code: ") + engine->m_library->errorString();
        return nullptr;
    }
    const QByteArray symbol =
        project.entrypointName.empty() ? QByteArray(QUARN_APP_ENTRY_SYMBOL) : QByteArray::fromStdString(project.entrypointName);
    engine->m_entry = reinterpret_cast<AppEntryFunction>(engine->m_library->resolve(symbol.constData()));
    if (!engine->m_entry) {
        if (error)
            *error = QStringLiteral("the application code has no entry ") + QString::fromLatin1(symbol);
        return nullptr;
    }
    for (const std::string& argument : project.entrypointArguments)
        engine->m_arguments << QString::fromStdString(argument);
    engine->m_messenger = std::make_unique<InProcessMessenger>();
    return engine;
}

Engine::~Engine() = default;

BinaryMessenger* Engine::messenger() const { return m_messenger.get(); }

PluginRegistrar* Engine::registrarForPlugin(const QString& pluginName) {
    auto& registrar = m_registrars[pluginName];
    if (!registrar)
        registrar = std::make_unique<PluginRegistrar>(PluginRegistrar{pluginName, m_messenger.get()});
    return registrar.get();
}

bool Engine::run(QWidget* view) {
    m_handle.messenger = m_messenger.get();
    m_handle.viewSlot = view;
    m_handle.arguments = m_arguments;
    return m_entry(&m_handle) == 0;
}
