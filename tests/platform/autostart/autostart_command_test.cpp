#include "platform/autostart/autostart_command.h"

#include "fakes/qstring_printer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace autostart_command_test {

namespace {

// Reads an Exec value back the way a desktop does: string escapes first, then '%%', then the quoted argument.
std::optional<QStringList> readExec(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        unescaped += next == QLatin1Char('n')   ? QChar('\n')
                     : next == QLatin1Char('t') ? QChar('\t')
                     : next == QLatin1Char('r') ? QChar('\r')
                     : next == QLatin1Char('s') ? QChar(' ')
                                                : next;
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (c == QLatin1Char('%')) {
            if (i + 1 == unescaped.size() || unescaped[i + 1] != QLatin1Char('%'))
                return std::nullopt; // a field code
            current += c;
            ++i;
        } else if (quoted && c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(' ')) {
            arguments << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    arguments << current;
    return arguments;
}

TEST(AutostartCommand, DesktopEntryExecQuotesAndEscapes) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/quarn", R"("/usr/bin/quarn")"},
        {"/opt/My Apps/quarn", R"("/opt/My Apps/quarn")"},
        {"/opt/100% tools/quarn", R"("/opt/100%% tools/quarn")"},
        {"/opt/a$b/quarn", R"("/opt/a\\$b/quarn")"},
        {"/opt/`x`/quarn", R"("/opt/\\`x\\`/quarn")"},
        {R"(/opt/say "hi"/quarn)", R"("/opt/say \\"hi\\"/quarn")"},
        {R"(/opt/back\slash/quarn)", R"("/opt/back\\\\slash/quarn")"},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(AutostartCommand::desktopEntryExec(path), exec) << path.toStdString();
}

TEST(AutostartCommand, DesktopEntryExecReadsBackAsTheOnePath) {
    const QString paths[] = {"/home/ana/Quarn App/quarn",
                             "/tmp/a'b;c|d&e/quarn",
                             "/x/$HOME/`id`/quarn",
                             "/x/100%/%f/quarn",
                             "/x/tab\there/new\nline/quarn",
                             R"(/x/\\ "q"/quarn)",
                             QString::fromUtf8("/home/zoë/アプリ/quarn")};
    for (const QString& path : paths)
        EXPECT_EQ(readExec(AutostartCommand::desktopEntryExec(path)), QStringList{path})
            << path.toStdString();
}

TEST(AutostartCommand, WindowsRunValueIsTheQuotedNativePath) {
    EXPECT_EQ(AutostartCommand::windowsRunValue("C:/Program Files/Quarn/quarn.exe"),
              R"("C:\Program Files\Quarn\quarn.exe")");
    EXPECT_EQ(AutostartCommand::windowsRunValue(R"(C:\Quarn\quarn.exe)"), R"("C:\Quarn\quarn.exe")");
}

} // namespace

} // namespace autostart_command_test
