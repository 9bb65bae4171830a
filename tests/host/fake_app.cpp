// Stand-in application code for the host tests: records what the host handed
// over and what the window looked like once shown, then quits.
#include "platform/channel/engine_handle.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QWidget>

extern "C" Q_DECL_EXPORT int quarn_app_main(EngineHandle* engine) {
    const QString reportPath = engine->arguments.value(0);
    auto* label = new QLabel(QStringLiteral("test app"), engine->viewSlot);
    engine->viewSlot->layout()->addWidget(label);
    const bool visibleAtEntry = engine->viewSlot->window()->isVisible();
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* window = engine->viewSlot->window();
        if (!window->isVisible())
            return;
        poll->stop();
        QJsonObject report{
            {QStringLiteral("arguments"), QJsonArray::fromStringList(engine->arguments)},
            {QStringLiteral("title"), window->windowTitle()},
            {QStringLiteral("x"), window->geometry().x()},
            {QStringLiteral("y"), window->geometry().y()},
            {QStringLiteral("width"), window->width()},
            {QStringLiteral("height"), window->height()},
            {QStringLiteral("minWidth"), window->minimumWidth()},
            {QStringLiteral("minHeight"), window->minimumHeight()},
            {QStringLiteral("visibleAtEntry"), visibleAtEntry},
        };
        QFile file(reportPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(report).toJson());
        QApplication::exit(0);
    });
    poll->start(10);
    return 0;
}
