// Stand-in application code for the host tests. It records what the host handed over, how the
// window looked once shown and what the window channel answered, into the report file named by
// QUARN_TEST_REPORT, and lines of what happened into QUARN_TEST_REPORT + ".log".
// QUARN_TEST_MODE picks the script:
//   report  - report the window once shown, then close it as the close button would
//   channel - call the window channel, then quit through the window control service
//   x11     - act as the window manager: make the window active, probe it, report its id
//             and wait for the test to press the close button
//   throwing - a timer of the application code throws; a later one logs and closes the window
#include "platform/channel/binary_messenger.h"
#include "platform/channel/engine_handle.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/missing_plugin_exception.h"
#include "platform/channel/platform_exception.h"
#include "platform/channel/window_channel_protocol.h"
#include "services/shell/window_close_listener.h"
#include "services/shell/window_control_service.h"

#include <QApplication>
#include <QCborMap>
#include <QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace {

QString reportPath() { return qEnvironmentVariable("QUARN_TEST_REPORT"); }

void logLine(const QString& line) {
    QFile file(reportPath() + QStringLiteral(".log"));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

void writeReport(const QJsonObject& report) {
    QFile file(reportPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson());
}

class PaintCounter : public QLabel {
public:
    using QLabel::QLabel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QLabel::paintEvent(event);
    }
};

// Kept out of the coroutine: GCC 12 cannot keep initializer-list arrays in a coroutine frame.
constexpr const char* kProbedNames[] = {"ShowWindow", "getactivewindow", "getActiveWindow"};
QCborValue ignoredArguments() { return QCborMap{{QStringLiteral("ignored"), true}}; }

void logExitProcess() { logLine(QStringLiteral("exitProcess")); }

// Calls a method and describes its outcome in one line.
QCoro::Task<QString> outcome(QString method, QCborValue arguments = QCborValue(QCborValue::Null)) {
    const MethodChannel channel(QString(WindowChannelProtocol::kChannel));
    try {
        const QCborValue value = co_await channel.invokeMethod(method, arguments);
        co_return method + QStringLiteral(" -> ") + value.toDiagnosticNotation();
    } catch (const PlatformException& e) {
        co_return method + QStringLiteral(" -> error ") + e.code() + QStringLiteral(" / ") + e.message();
    } catch (const MissingPluginException&) {
        co_return method + QStringLiteral(" -> missing");
    }
}

QCoro::Task<void> runChannelScript() {
    for (const char* method : kProbedNames)
        logLine(co_await outcome(QString::fromLatin1(method)));
    logLine(co_await outcome(QString::fromLatin1("showWindow"), ignoredArguments()));
    WindowControlService windowControl(logExitProcess);
    co_await windowControl.quitApp();
    logLine(QString::fromLatin1("quitApp answered"));
}

// What a window manager does: publish the window as the active one.
void makeActive(QWidget* window) {
    int screen = 0;
    xcb_connection_t* xcb = xcb_connect(nullptr, &screen);
    xcb_ewmh_connection_t ewmh;
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(xcb, &ewmh), nullptr)) {
        xcb_ewmh_set_active_window(&ewmh, screen, static_cast<xcb_window_t>(window->winId()));
        free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(xcb);
}

QCoro::Task<void> runX11Script(QPointer<QWidget> window) {
    makeActive(window);
    logLine(co_await outcome(QStringLiteral("getActiveWindow")));
    if (window)
        writeReport({{QStringLiteral("windowId"), QString::number(window->winId())}});
}

void whenShown(QWidget* view, std::function<void(QWidget* window, bool paintedBeforeShown)> then) {
    auto* poll = new QTimer(view);
    QObject::connect(poll, &QTimer::timeout, view, [=] {
        QWidget* window = view->window();
        if (!window->isVisible())
            return;
        poll->stop();
        then(window, static_cast<PaintCounter*>(view->findChild<PaintCounter*>())->paints > 0);
    });
    poll->start(5);
}

QCoro::Task<void> slowStoppingWork() {
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(50);
    co_await delay;
    logLine(QString::fromLatin1("stopped"));
}

} // namespace

extern "C" Q_DECL_EXPORT int quarn_app_main(EngineHandle* engine) {
    BinaryMessenger::setDefaultInstance(engine->messenger);
    WindowCloseListener::instance().install(engine->messenger);
    // Stopping work that takes a while, like storing the open session: the host must wait for it.
    WindowCloseListener::instance().setStoppingWork(slowStoppingWork);

    auto* label = new PaintCounter(QStringLiteral("test app"));
    const bool visibleAtEntry = engine->viewSlot->window()->isVisible();
    const QStringList arguments = engine->arguments;
    const QString mode = qEnvironmentVariable("QUARN_TEST_MODE", QStringLiteral("report"));
    // The content arrives a little later: the window must wait for it, not show an empty view.
    QTimer::singleShot(30, engine->viewSlot, [view = engine->viewSlot, label] { view->layout()->addWidget(label); });

    whenShown(engine->viewSlot, [=](QWidget* window, bool paintedBeforeShown) {
        if (mode == QStringLiteral("channel")) {
            runChannelScript();
        } else if (mode == QStringLiteral("x11")) {
            runX11Script(window);
        } else if (mode == QStringLiteral("throwing")) {
            QTimer::singleShot(0, window, [] { throw std::runtime_error("database_closed"); });
            QTimer::singleShot(50, window, [window] {
                logLine(QStringLiteral("still running"));
                window->close();
            });
        } else {
            writeReport({
                {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                {QStringLiteral("title"), window->windowTitle()},
                {QStringLiteral("x"), window->x()},
                {QStringLiteral("y"), window->y()},
                {QStringLiteral("width"), window->width()},
                {QStringLiteral("height"), window->height()},
                {QStringLiteral("minWidth"), window->minimumWidth()},
                {QStringLiteral("minHeight"), window->minimumHeight()},
                {QStringLiteral("viewFillsWindow"), label->parentWidget()->geometry() == window->rect()},
                {QStringLiteral("visibleAtEntry"), visibleAtEntry},
                {QStringLiteral("paintedBeforeShown"), paintedBeforeShown},
            });
            window->close(); // the same road as the close button
        }
    });
    return 0;
}
