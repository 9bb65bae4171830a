#include "platform/channel/engine_handle.h"
#include "services/app_config.h"
#include "services/app_logger.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int quarn_app_main(EngineHandle* engine) {
    AppConfig::initialize();
    AppLogger::info(QStringLiteral("Main"), QStringLiteral("--- Launching Quarn ---"));
    if (engine && engine->viewSlot) {
        auto* root = new QLabel(QStringLiteral("Quarn"), engine->viewSlot);
        root->setObjectName(QStringLiteral("rootView"));
        root->setAlignment(Qt::AlignCenter);
        engine->viewSlot->layout()->addWidget(root);
    }
    return 0;
}
