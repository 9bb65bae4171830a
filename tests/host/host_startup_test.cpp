#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A copy of the host in a fresh folder, with or without application code beside it.
struct Installation {
    QTemporaryDir dir;
    QString binary() const { return dir.filePath(QStringLiteral("quarn")); }
    explicit Installation(const char* appModule) {
        QFile::copy(QStringLiteral(QUARN_HOST_BINARY), binary());
        QFile(binary()).setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
        if (appModule) {
            QDir(dir.path()).mkpath(QStringLiteral("data"));
            QFile::copy(QString::fromUtf8(appModule), dir.filePath(QStringLiteral("data/app.so")));
        }
    }
    int run(const QStringList& args, int timeoutMs = 20000) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // Started from another folder: the host must find its code beside itself, not here.
        p.setWorkingDirectory(QDir::tempPath());
        p.start(binary(), args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -999;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST(HostStartup, OpensTheWindowAndHandsOverTheCommandLine) {
    Installation install(QUARN_TEST_APP);
    const QString report = install.dir.filePath(QStringLiteral("report.json"));
    ASSERT_EQ(install.run({report, QStringLiteral("--flag"), QStringLiteral("wört")}), 0);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject r = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(r[QStringLiteral("arguments")].toArray(),
              QJsonArray({report, QStringLiteral("--flag"), QStringLiteral("wört")}));
    EXPECT_EQ(r[QStringLiteral("title")].toString(), QStringLiteral("Quarn"));
    EXPECT_EQ(r[QStringLiteral("width")].toInt(), 1280);
    EXPECT_EQ(r[QStringLiteral("height")].toInt(), 720);
    EXPECT_EQ(r[QStringLiteral("minWidth")].toInt(), 960);
    EXPECT_EQ(r[QStringLiteral("minHeight")].toInt(), 700);
    EXPECT_FALSE(r[QStringLiteral("visibleAtEntry")].toBool()); // hidden until after the first frame
}

TEST(HostStartup, ExitsWithOneWithoutUsableApplicationCode) {
    EXPECT_EQ(Installation(nullptr).run({}), 1);
    EXPECT_EQ(Installation(QUARN_TEST_APP_NO_ENTRY).run({}), 1);
}

} // namespace
