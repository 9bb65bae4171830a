#include "services/integrations/external_task_card.h"

#include "fakes/qstring_printer.h"
#include "services/integrations/net/api_client.h"

#include <gtest/gtest.h>

#include <functional>

namespace external_task_card_test {

namespace {

using Json = nlohmann::ordered_json;
using Factory = std::function<ExternalTaskCard(const Json&)>;

struct Case {
    const char* name;
    Factory read;
    Json item;
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<QString> context;
};

Factory named(ExternalTaskCard (*read)(const Json&, const QString&), const char* name) {
    return [read, name](const Json& item) { return read(item, QString::fromUtf8(name)); };
}

Json teamsChat(Json topic, Json from) {
    Json chat{{"id", "19:chat"}, {"lastMessagePreview", {{"body", {{"content", "<p>Hi <b>there</b></p>"}}}}}};
    if (!topic.is_discarded())
        chat["topic"] = topic;
    if (!from.is_discarded())
        chat["lastMessagePreview"]["from"] = {{"user", {{"displayName", from}}}};
    return chat;
}

} // namespace

TEST(ExternalTaskCard, EachServiceItemBecomesACardByItsOwnRules) {
    const Json absent = Json(Json::value_t::discarded);
    const Case cases[] = {
        {"asana: projects joined, empty names skipped",
         ExternalTaskCard::fromAsanaJson,
         {{"gid", "1"},
          {"name", "T"},
          {"notes", "N"},
          {"projects",
           Json::array({{{"name", "Web"}}, {{"name", ""}}, Json::object(), {{"name", "Launch"}}})}},
         "1",
         "T",
         "N",
         "Web · Launch"},
        {"asana: no project, empty notes",
         ExternalTaskCard::fromAsanaJson,
         {{"gid", "2"}, {"name", "T"}, {"notes", ""}},
         "2",
         "T",
         std::nullopt,
         std::nullopt},
        {"github: repository and number",
         ExternalTaskCard::fromGithubJson,
         {{"id", 7},
          {"number", 12},
          {"title", "Bug"},
          {"body", "B"},
          {"repository", {{"full_name", "octo/app"}}}},
         "octo/app#12",
         "Bug",
         "B",
         "octo/app"},
        {"github: no repository",
         ExternalTaskCard::fromGithubJson,
         {{"id", 7}, {"number", 12}, {"title", "Bug"}},
         "7",
         "Bug",
         std::nullopt,
         std::nullopt},
        {"github: empty full name",
         ExternalTaskCard::fromGithubJson,
         {{"id", 7}, {"number", 12}, {"repository", {{"full_name", ""}}}},
         "#12",
         "",
         std::nullopt,
         std::nullopt},
        {"jira: plain description",
         ExternalTaskCard::fromJiraJson,
         {{"id", "10001"},
          {"key", "P-1"},
          {"fields", {{"summary", "S"}, {"description", "D"}, {"project", {{"name", "P"}}}}}},
         "10001",
         "S",
         "D",
         "P"},
        {"jira: structured description, no fields",
         ExternalTaskCard::fromJiraJson,
         {{"id", "10002"}},
         "10002",
         "",
         std::nullopt,
         std::nullopt},
        {"jira: document description",
         ExternalTaskCard::fromJiraJson,
         {{"id", "10003"}, {"fields", {{"description", {{"type", "doc"}, {"content", Json::array()}}}}}},
         "10003",
         "",
         std::nullopt,
         std::nullopt},
        {"linear",
         ExternalTaskCard::fromLinearJson,
         {{"id", "uuid"},
          {"identifier", "ENG-1"},
          {"title", "T"},
          {"description", nullptr},
          {"team", {{"name", "Core"}}}},
         "uuid",
         "T",
         std::nullopt,
         "Core"},
        {"monday",
         named(ExternalTaskCard::fromMondayJson, "Roadmap"),
         {{"id", "9"}, {"name", "Item"}},
         "9",
         "Item",
         std::nullopt,
         "Roadmap"},
        {"monday: board without name",
         named(ExternalTaskCard::fromMondayJson, ""),
         {{"id", "9"}, {"name", "Item"}},
         "9",
         "Item",
         std::nullopt,
         std::nullopt},
        {"notion: last title property wins",
         named(ExternalTaskCard::fromNotionJson, "Tasks"),
         {{"id", "p"},
          {"properties",
           {{"A", {{"type", "title"}, {"title", Json::array({{{"plain_text", "old"}}})}}},
            {"B", {{"type", "rich_text"}, {"rich_text", Json::array({{{"plain_text", "no"}}})}}},
            {"C",
             {{"type", "title"},
              {"title",
               Json::array({{{"plain_text", "Ne"}}, {{"href", nullptr}}, {{"plain_text", "w"}}})}}}}}},
         "p",
         "New",
         std::nullopt,
         "Tasks"},
        {"notion: no properties, untitled database",
         named(ExternalTaskCard::fromNotionJson, ""),
         {{"id", "p"}},
         "p",
         "",
         std::nullopt,
         std::nullopt},
        {"slack",
         named(ExternalTaskCard::fromSlackJson, "general"),
         {{"type", "message"}, {"channel", "C1"}, {"message", {{"ts", "1.5"}, {"text", "Hi"}}}},
         "C1:1.5",
         "Hi",
         std::nullopt,
         "#general"},
        {"slack: no channel, unknown name",
         named(ExternalTaskCard::fromSlackJson, ""),
         {{"type", "message"}},
         ":",
         "",
         std::nullopt,
         std::nullopt},
        {"teams: topic", ExternalTaskCard::fromTeamsChatJson, teamsChat("Launch", "Ana"), "19:chat",
         "<p>Hi <b>there</b></p>", std::nullopt, "Launch"},
        {"teams: no topic names the sender", ExternalTaskCard::fromTeamsChatJson, teamsChat(absent, "Ana"),
         "19:chat", "<p>Hi <b>there</b></p>", std::nullopt, "Ana"},
        {"teams: empty topic, empty sender name", ExternalTaskCard::fromTeamsChatJson, teamsChat("", ""),
         "19:chat", "<p>Hi <b>there</b></p>", std::nullopt, QString("")},
        {"teams: no topic, no sender", ExternalTaskCard::fromTeamsChatJson, teamsChat(nullptr, absent),
         "19:chat", "<p>Hi <b>there</b></p>", std::nullopt, std::nullopt},
        {"todoist",
         named(ExternalTaskCard::fromTodoistJson, "Inbox"),
         {{"id", "t"}, {"content", "C"}, {"description", "D"}},
         "t",
         "C",
         "D",
         "Inbox"},
        {"trello: board and list",
         ExternalTaskCard::fromTrelloJson,
         {{"id", "c"},
          {"name", "N"},
          {"desc", ""},
          {"board", {{"name", "Team"}}},
          {"list", {{"name", "Doing"}}}},
         "c",
         "N",
         std::nullopt,
         "Team · Doing"},
        {"trello: empty list name",
         ExternalTaskCard::fromTrelloJson,
         {{"id", "c"}, {"name", nullptr}, {"board", {{"name", "Team"}}}, {"list", {{"name", ""}}}},
         "c",
         "",
         std::nullopt,
         "Team"},
    };
    for (const Case& c : cases) {
        const ExternalTaskCard card = c.read(c.item);
        EXPECT_EQ(card.id, c.id) << c.name;
        EXPECT_EQ(card.title, c.title) << c.name;
        EXPECT_EQ(card.description, c.description) << c.name;
        EXPECT_EQ(card.context, c.context) << c.name;
    }
}

TEST(ExternalTaskCard, EachFactoryNamesItsProviderAndAnItemWithoutItsIdFailsTheListing) {
    const std::pair<Factory, const char*> factories[] = {
        {ExternalTaskCard::fromAsanaJson, "asana"},
        {ExternalTaskCard::fromGithubJson, "github"},
        {ExternalTaskCard::fromJiraJson, "jira"},
        {ExternalTaskCard::fromLinearJson, "linear"},
        {named(ExternalTaskCard::fromMondayJson, "B"), "monday"},
        {named(ExternalTaskCard::fromNotionJson, "D"), "notion"},
        {ExternalTaskCard::fromTeamsChatJson, "teams"},
        {named(ExternalTaskCard::fromTodoistJson, "P"), "todoist"},
        {ExternalTaskCard::fromTrelloJson, "trello"},
    };
    for (const auto& [read, provider] : factories) {
        const Json item{{"id", "5"}, {"gid", "5"}, {"number", 1}, {"repository", {{"full_name", "o/r"}}}};
        EXPECT_EQ(read(item).provider, QString::fromLatin1(provider));
        const Json withoutId{{"title", "x"}, {"name", "x"}};
        EXPECT_THROW(read(withoutId), ApiFormatError) << provider;
    }
    // Slack's id is built from whatever is there.
    EXPECT_EQ(ExternalTaskCard::fromSlackJson(Json::object(), QString()).provider, QStringLiteral("slack"));
}

} // namespace external_task_card_test
