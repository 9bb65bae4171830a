#include "platform/prefs/preferences_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace preferences_store_test {

TEST(PreferencesStore, EveryTypeSurvivesAReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
    {
        FilePreferencesStore store(path);
        EXPECT_TRUE(store.setString(QStringLiteral("s"), QStringLiteral("héllo ✓")));
        EXPECT_TRUE(store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_TRUE(store.setBool(QStringLiteral("b"), true));
        EXPECT_TRUE(store.setInt(QStringLiteral("i"), 1234567890123LL));
        EXPECT_TRUE(store.setDouble(QStringLiteral("d"), 3.0));
        EXPECT_TRUE(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
        EXPECT_TRUE(store.remove(QStringLiteral("gone")));
    }
    FilePreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("s")), QStringLiteral("héllo ✓"));
    EXPECT_EQ(reopened.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(reopened.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(reopened.getInt(QStringLiteral("i")), 1234567890123LL);
    EXPECT_EQ(reopened.getDouble(QStringLiteral("d")), 3.0); // a whole double stays a double
    EXPECT_FALSE(reopened.containsKey(QStringLiteral("gone")));
    // A read of another type gives nothing rather than a conversion.
    EXPECT_FALSE(reopened.getInt(QStringLiteral("d")).has_value());
    EXPECT_FALSE(reopened.getString(QStringLiteral("b")).has_value());
}

TEST(PreferencesStore, UnreadableFileStartsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    FilePreferencesStore store(path);
    EXPECT_TRUE(store.getKeys().isEmpty());
    EXPECT_TRUE(store.setBool(QStringLiteral("k"), false));
    EXPECT_EQ(FilePreferencesStore(path).getBool(QStringLiteral("k")), false);
    // What the unreadable file held is kept beside the new one.
    QFile kept(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
}

} // namespace preferences_store_test
