#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace i18n_generator_test {

// The build-time generator refuses text files that would give wrong or missing texts,
// and names the file and key in its message.
namespace {

struct GeneratorRun {
    int exitCode;
    QString error;
    QString sections;
    QString catalog;
    QString pack; // the German pack's own unit
};

GeneratorRun generate(const QByteArray& en, const QByteArray& de) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("en.json", en);
    write("de.json", de);
    QDir(dir.path()).mkdir("out");
    QProcess process;
    process.start(QStringLiteral(QUARN_I18N_GEN), {dir.path(), dir.filePath("out"), "en", "de"});
    EXPECT_TRUE(process.waitForFinished(10000));
    const auto read = [&](const QString& name) {
        QFile file(dir.filePath(QStringLiteral("out/") + name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            read(QStringLiteral("translation_sections.h")),
            read(QStringLiteral("translation_catalog_data.cpp")), read(QStringLiteral("strings_de.cpp"))};
}

const QByteArray kEnglish = R"({
  "s": {
    "plain": "Plain",
    "named": "Hello {who}",
    "counted": {"text": "{n} left", "integerParameters": ["n"]},
    "literal": {"text": "Agree to {terms}", "literalBraces": true}
  }
})";

} // namespace

TEST(I18nGenerator, GeneratesTypedAccessors) {
    const GeneratorRun run =
        generate(kEnglish, R"({"s": {"named": "Hallo {who}", "literal": "{terms} zustimmen"}})");
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
    EXPECT_TRUE(run.sections.contains("QString plain() const"));
    EXPECT_TRUE(run.sections.contains("QString named(const QString& who) const"));
    EXPECT_TRUE(run.sections.contains("QString counted(qint64 n) const"));
    EXPECT_TRUE(run.sections.contains("QString literal() const"));
    // Each translated locale's texts are a unit of their own; the catalog only refers to them.
    EXPECT_TRUE(run.pack.contains("Hallo {who}"));
    EXPECT_FALSE(run.catalog.contains("Hallo"));
    EXPECT_TRUE(run.catalog.contains("texts_de"));
}

TEST(I18nGenerator, RejectsBrokenTextFiles) {
    struct Case {
        const char* what;
        QByteArray en;
        QByteArray de;
        const char* message;
    };
    const Case cases[] = {
        {"a key English lacks", kEnglish, R"({"s": {"extra": "x"}})", "de.json: s.extra is not a key"},
        {"a dropped parameter", kEnglish, R"({"s": {"named": "Hallo"}})",
         "s.named must keep exactly the markers"},
        {"a renamed parameter", kEnglish, R"({"s": {"named": "Hallo {wer}"}})", "s.named must keep"},
        {"a lost literal marker", kEnglish, R"({"s": {"literal": "{term} zustimmen"}})",
         "s.literal must keep"},
        {"a brace in a plain text", kEnglish, R"({"s": {"plain": "{x}"}})", "s.plain must keep"},
        {"a doubled key", kEnglish, R"({"s": {"plain": "A", "plain": "B"}})", "\"plain\" appears twice"},
        {"a text that is no text", kEnglish, R"({"s": {"plain": 3}})", "s.plain must be a text"},
        {"a key that is a C++ keyword", R"({"s": {"delete": "Delete"}})", "{}", "\"delete\" is reserved"},
        {"an integer parameter not in the text",
         R"({"s": {"a": {"text": "A {n}", "integerParameters": ["m"]}}})", "{}", "integer parameter \"m\""},
        {"an unknown field", R"({"s": {"a": {"text": "A", "plural": true}}})", "{}", "unexpected field"},
        {"broken JSON", R"({"s": )", "{}", "en.json"},
    };
    for (const Case& c : cases) {
        const GeneratorRun run = generate(c.en, c.de);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.error.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << run.error.toStdString();
    }
}

} // namespace i18n_generator_test
