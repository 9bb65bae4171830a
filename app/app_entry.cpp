#include "platform/channel/binary_messenger.h"
#include "platform/channel/engine_handle.h"
#include "services/app_config.h"
#include "services/app_logger.h"
#include "services/window_close_listener.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int quarn_app_main(EngineHandle* engine) {
    AppConfig::initialize();
    AppLogger::info(QStringLiteral("Main"), QStringLiteral("--- Launching Quarn ---"));
    // Every method channel of the application code talks to the host through this messenger.
    BinaryMessenger::setDefaultInstance(engine ? engine->messenger : nullptr);
    WindowCloseListener::instance().install(BinaryMessenger::defaultInstance());
    if (engine && engine->viewSlot) {
        auto* root = new QLabel(QStringLiteral("Quarn"), engine->viewSlot);
        root->setObjectName(QStringLiteral("rootView"));
        root->setAlignment(Qt::AlignCenter);
        engine->viewSlot->layout()->addWidget(root);
    }
    return 0;
}
