#include "views/unsaved_time_message.h"

#include "fakes/await_task.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace unsaved_time_message_test {

namespace {

const QString kText =
    QStringLiteral("1 min 21 s of tracked time could not be saved yet because the disk is full.");

// Starts the message without waiting for it; the box it opened over `window`.
QMessageBox* opened(QWidget& window, std::optional<QCoro::Task<void>>& task) {
    task.emplace(showUnsavedTimeMessage(&window, kText));
    QCoreApplication::processEvents();
    return window.findChild<QMessageBox*>(QStringLiteral("unsavedAtQuit"));
}

// The quit goes on once the message was read, and also when the window under it went without that
// (the host closes it after its grace time): the quit never hangs on the message.
TEST(UnsavedTimeMessage, TheQuitGoesOnOnceItWasReadOrTheWindowWent) {
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "window gone");
        auto* window = new QWidget;
        window->show();
        std::optional<QCoro::Task<void>> task;
        QPointer<QMessageBox> box = opened(*window, task);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), kText);
        EXPECT_FALSE(task->isReady());
        if (read)
            box->button(QMessageBox::Ok)->click();
        else
            delete window;
        EXPECT_NO_THROW(awaitTask(std::move(*task), 2000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box) << "the message is gone once it ended";
        if (read)
            delete window;
    }
}

} // namespace

} // namespace unsaved_time_message_test
