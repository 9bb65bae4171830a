// Names given to widgets before they first show are kept from assistive technology; the rest is told.
#include "ui/unshown_names_quiet.h"

#include "fakes/accessibility_heard.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace unshown_names_quiet_test {

TEST(UnshownNamesQuiet, OnlyTheNamesOfWidgetsThatNeverShowedAreKept) {
    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());
    UnshownNamesQuiet quiet;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* early = new QLabel(&window); // named before the window shows
    auto* shown = new QLabel(&window);
    auto* hiddenAgain = new QLabel(&window);
    auto* later = new QLabel; // made after, and kept hidden
    for (QLabel* label : {early, shown, hiddenAgain})
        layout->addWidget(label);
    early->setText(QStringLiteral("Early"));
    early->setAccessibleDescription(QStringLiteral("Before the window"));
    window.show();
    layout->addWidget(later);
    later->hide();
    hiddenAgain->hide();
    EXPECT_TRUE(reader.of(QAccessible::NameChanged).isEmpty() && reader.of(QAccessible::DescriptionChanged).isEmpty())
        << "named before the window showed:\n" << reader.describe(QAccessible::NameChanged).toStdString();
    EXPECT_EQ(reader.of(QAccessible::ObjectShow, early).size(), 1);

    const struct {
        QLabel* label;
        const char* name;
        bool told;
    } cases[] = {
        {shown, "Shown", true},          // a change a screen reader must hear
        {hiddenAgain, "Again", true},    // met once: what it read of it may be kept
        {later, "Later", false},         // never met: read whole when it shows
    };
    reader.clear();
    for (const auto& c : cases) {
        c.label->setText(QString::fromLatin1(c.name));
        c.label->setAccessibleDescription(QString::fromLatin1(c.name));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.of(QAccessible::NameChanged, c.label).size(), c.told ? 1 : 0);
        EXPECT_EQ(reader.of(QAccessible::DescriptionChanged, c.label).size(), c.told ? 1 : 0);
    }
    // Shown at last, it is heard as it shows, with no name change before.
    later->show();
    EXPECT_EQ(reader.of(QAccessible::ObjectShow, later).size(), 1);
    later->setText(QStringLiteral("Changed"));
    EXPECT_EQ(reader.of(QAccessible::NameChanged, later).size(), 1);
}

} // namespace unshown_names_quiet_test
