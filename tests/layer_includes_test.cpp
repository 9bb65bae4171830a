// Every #include of the tree points to the file's own layer or a lower one. The layer table
// comes from cmake/layers.cmake through the build, so the order is written in one place.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace layer_includes_test {

namespace {

// "base:models,utils|platform:platform|…", lowest layer first.
std::map<QString, int> layerOfFolder() {
    std::map<QString, int> ranks;
    // Empty parts are dropped before ranks are counted, and layerName() splits the same way, so a
    // rank found here indexes the same layer there.
    const QStringList layers = QStringLiteral(QUARN_LAYER_TABLE).split(u'|', Qt::SkipEmptyParts);
    // The rank is the position in the table, and section(u':', 1) keeps what follows the layer's
    // name: "base:models,utils|platform:platform" gives models 0, utils 0 and platform 1.
    for (int rank = 0; rank < layers.size(); ++rank)
        for (const QString& folder : layers[rank].section(u':', 1).split(u',', Qt::SkipEmptyParts))
            ranks[folder] = rank;
    return ranks;
}

QString layerName(int rank) {
    // Expects a rank that layerOfFolder() handed out, since the index is used without a bounds
    // test.
    return QStringLiteral(QUARN_LAYER_TABLE).split(u'|', Qt::SkipEmptyParts)[rank].section(u':', 0, 0);
}

// The upward includes of the files below `root`, one "file:line: …" text each.
QStringList upwardIncludes(const QString& root) {
    const std::map<QString, int> ranks = layerOfFolder();
    // Matches quoted includes only, so angle-bracket headers are never judged. The anchor at the
    // line start also passes over an include behind "//".
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QStringList found;
    for (const auto& [folder, rank] : ranks) {
        QDirIterator files(root + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            int line = 0;
            while (!file.atEnd()) {
                ++line;
                const auto match = include.match(QString::fromUtf8(file.readLine()));
                if (!match.hasMatch())
                    continue;
                // The first path segment decides: "models/task.h" looks up "models". A path whose
                // first segment is not in the table, such as a bare file name, is ignored.
                const auto target = ranks.find(match.captured(1).section(u'/', 0, 0));
                // Equal ranks pass, so folders of one layer may include each other. The three
                // texts go into a single arg() call, which fills its places in one pass and leaves
                // a percent sign inside an include path alone.
                if (target != ranks.end() && target->second > rank)
                    found << QStringLiteral("%1:%2: includes \"%3\" of layer %4 from layer %5")
                                 .arg(path.mid(root.size() + 1))
                                 .arg(line)
                                 .arg(match.captured(1), layerName(target->second), layerName(rank));
            }
        }
    }
    return found;
}

} // namespace

TEST(LayerIncludes, NoFileIncludesAHigherLayer) {
    const QStringList found = upwardIncludes(QStringLiteral(QUARN_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(LayerIncludes, TheTableNamesEveryLayerInOrder) {
    // at() throws for a folder that the table lacks, so a dropped or renamed folder fails here
    // too.
    const std::map<QString, int> ranks = layerOfFolder();
    EXPECT_LT(ranks.at(QStringLiteral("models")), ranks.at(QStringLiteral("platform")));
    EXPECT_LT(ranks.at(QStringLiteral("services")), ranks.at(QStringLiteral("providers")));
    EXPECT_LT(ranks.at(QStringLiteral("providers")), ranks.at(QStringLiteral("controllers")));
    EXPECT_LT(ranks.at(QStringLiteral("controllers")), ranks.at(QStringLiteral("views")));
}

} // namespace layer_includes_test
