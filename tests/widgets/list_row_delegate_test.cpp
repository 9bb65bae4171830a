#include "widgets/list_row_delegate.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace list_row_delegate_test {

namespace {

// Rows whose Enter opens ("open") and, on the rows the user made, whose Delete removes ("remove"): the
// runs are noted by row.
class NotingDelegate : public ListRowDelegate {
  public:
    using ListRowDelegate::ListRowDelegate;
    enum Action { open, remove };
    QStringList ran;
    int ownFrom = 1; // rows from this one on have a Delete

  protected:
    std::vector<HitArea> hitAreas(const QRect& row, const QModelIndex& index) const override {
        std::vector<HitArea> areas{{open, row.adjusted(0, 0, -40, 0), QString()}};
        if (index.row() >= ownFrom)
            areas.push_back({remove, row.adjusted(row.width() - 40, 0, 0, 0), QStringLiteral("Remove it")});
        return areas;
    }
    int keyAction(const QModelIndex& index, int key) const override {
        if (key == Qt::Key_Return || key == Qt::Key_Space)
            return open;
        return key == Qt::Key_Delete && index.row() >= ownFrom ? remove : -1;
    }
    void trigger(const QModelIndex& index, int action, const QPoint&) override {
        ran << QStringLiteral("%1 %2").arg(action == open ? "open" : "remove").arg(index.row());
    }
};

struct Screen {
    QWidget window;
    QLineEdit before{&window};
    QListView list{&window};
    QLineEdit after{&window};
    QStringListModel model{{"Code", "Mail", "Chat"}};
    NotingDelegate* delegate;

    Screen() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&before);
        layout->addWidget(&list);
        layout->addWidget(&after);
        list.setModel(&model);
        delegate = new NotingDelegate(&list);
        list.setItemDelegate(delegate);
        window.resize(300, 400);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QAccessibleInterface* row(int index) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
        return face ? face->child(index) : nullptr;
    }
};

QStringList actionsOf(QAccessibleInterface* row) {
    return row && row->actionInterface() ? row->actionInterface()->actionNames() : QStringList();
}

} // namespace

// A screen reader's actions on a row are what its keys do there: Enter's first, Delete's where Delete
// does something; no toggle of a selection that nothing uses.
TEST(ListRowDelegate, ARowsAssistiveActionsRunWhatItsKeysRun) {
    Screen screen;
    QAccessibleInterface* first = screen.row(0);
    QAccessibleInterface* second = screen.row(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Code"));
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    const QStringList firstActions = actionsOf(first);
    const QStringList secondActions = actionsOf(second);
    ASSERT_FALSE(firstActions.isEmpty());
    EXPECT_EQ(firstActions.first(), QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(firstActions.contains(QStringLiteral("Delete")));
    EXPECT_FALSE(firstActions.contains(QAccessibleActionInterface::toggleAction()));
    ASSERT_TRUE(secondActions.contains(QStringLiteral("Delete")));
    EXPECT_EQ(second->actionInterface()->localizedActionDescription(QStringLiteral("Delete")),
              QStringLiteral("Remove it"));

    first->actionInterface()->doAction(firstActions.first());
    second->actionInterface()->doAction(QStringLiteral("Delete"));
    EXPECT_EQ(screen.delegate->ran, QStringList({"open 0", "remove 1"}));
    // As the key would, the row acted on becomes the current one.
    EXPECT_EQ(screen.list.currentIndex().row(), 1);
}

// A list that is not shown (its section was left for another) reads none of its rows as shown.
TEST(ListRowDelegate, TheRowsOfAHiddenListReadAsNotShown) {
    Screen screen;
    QAccessibleInterface* row = screen.row(0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->state().invisible);
    screen.window.hide();
    row = screen.row(0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->state().invisible);
    EXPECT_TRUE(row->rect().isEmpty());
}

// Tab leaves the list for the next field, and the list's own focus changes are never taken for an
// editor's: no warning of an editor that is not the view's.
TEST(ListRowDelegate, TabLeavesTheListWithoutClosingAnEditor) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                const QString& message) {
        if (type == QtWarningMsg)
            warnings << message;
    });
    Screen screen;
    screen.list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&screen.list, Qt::Key_Down);
    QTest::keyClick(&screen.list, Qt::Key_Tab);
    QCoreApplication::processEvents();
    const bool left = screen.after.hasFocus();
    screen.before.setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(left);
    EXPECT_TRUE(warnings.filter(QStringLiteral("does not belong to this view")).isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace list_row_delegate_test
