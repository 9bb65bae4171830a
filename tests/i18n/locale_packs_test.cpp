#include "fakes/await_task.h"
#include "i18n/app_locale.h"
#include "i18n/text_units.h"
#include "i18n/translations.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace locale_packs_test {

// Holds every translated locale's data file to what its locale promises: the keys it carries
// per section, the keys that fall back to English, the keys that keep the English wording, the
// texts quoted word for word, the argument names, and no empty text.
//
// The promises of a locale are one file in tests/i18n/locale_packs/<locale>.json; every
// translated locale has one.
namespace {

using json = nlohmann::ordered_json;

json readJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return json();
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

std::string textsPath(const std::string& locale) {
    return std::string(QUARN_SOURCE_DIR) + "/i18n/texts/" + locale + ".json";
}

std::string promisesPath(const std::string& locale) {
    return std::string(QUARN_SOURCE_DIR) + "/tests/i18n/locale_packs/" + locale + ".json";
}

// Every "{name}" of a text, parameters and literal markers alike.
std::set<std::string> markers(const std::string& text) {
    static const std::regex marker(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), marker); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

std::string joined(const std::set<std::string>& names) {
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "{" : ", {") + name + "}";
    return out.empty() ? "none" : out;
}

std::string englishText(const json& value) {
    return value.is_object() ? value.at("text").get<std::string>() : value.get<std::string>();
}

std::set<std::string> listed(const json& promises, const char* field) {
    std::set<std::string> keys;
    for (const auto& key : promises.value(field, json::array()))
        keys.insert(key.get<std::string>());
    return keys;
}

// Compares a locale's texts with its promises; each problem is one readable line.
std::vector<std::string> packProblems(const std::string& locale, const json& english, const json& pack,
                                      const json& promises) {
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& line) { problems.push_back(locale + ": " + line); };
    const std::set<std::string> fallback = listed(promises, "notCarried");
    const std::set<std::string> englishWording = listed(promises, "englishWording");
    std::set<std::string> sameAsEnglish;

    for (const auto& [section, texts] : pack.items()) {
        if (!english.contains(section)) {
            problem("section \"" + section + "\" is not a section of the English texts");
            continue;
        }
        for (const auto& [key, text] : texts.items()) {
            if (!english[section].contains(key))
                problem(section + "." + key + " is not a key of the English texts");
        }
    }
    for (const auto& [section, englishTexts] : english.items()) {
        const json texts = pack.value(section, json::object());
        const int promised = promises["carried"].value(section, -1);
        if (static_cast<int>(texts.size()) != promised)
            problem("section " + section + " carries " + std::to_string(texts.size()) + " keys; " +
                    std::to_string(promised) + " are promised");
        for (const auto& [key, englishValue] : englishTexts.items()) {
            const std::string flat = section + "." + key;
            if (!texts.contains(key)) {
                if (!fallback.count(flat))
                    problem(flat + " is missing, and is not one of the keys that fall back to English");
                continue;
            }
            if (fallback.count(flat))
                problem(flat + " is carried, but it must fall back to English");
            if (!texts[key].is_string()) {
                problem(flat + " must be a text");
                continue;
            }
            const std::string text = texts[key].get<std::string>();
            const std::string base = englishText(englishValue);
            if (text.empty())
                problem(flat + " is empty");
            if (markers(text) != markers(base))
                problem(flat + " names " + joined(markers(text)) + "; the English text names " +
                        joined(markers(base)));
            if (text == base)
                sameAsEnglish.insert(flat);
        }
    }
    for (const auto& flat : sameAsEnglish) {
        if (!englishWording.count(flat))
            problem(flat + " reads as the English text but is not one of the keys that keep it");
    }
    for (const auto& flat : englishWording) {
        if (!sameAsEnglish.count(flat))
            problem(flat + " must keep the English wording");
    }
    const json quotedTexts = promises.value("quoted", json::object());
    for (const auto& [flat, quoted] : quotedTexts.items()) {
        const auto dot = flat.find('.');
        const json texts = pack.value(flat.substr(0, dot), json::object());
        const std::string key = flat.substr(dot + 1);
        if (!texts.contains(key) || texts[key] != quoted)
            problem(flat + " must read \"" + quoted.get<std::string>() + "\"");
    }
    return problems;
}

std::string lines(const std::vector<std::string>& problems) {
    std::string out;
    for (const auto& line : problems)
        out += line + "\n";
    return out;
}

} // namespace

TEST(LocalePacks, EachLocaleKeepsThePromisesOfItsPack) {
    const json english = readJson(textsPath("en"));
    ASSERT_TRUE(english.is_object());
    int checked = 0;
    for (AppLocale locale : AppLocale::values()) {
        if (locale == AppLocale::en)
            continue;
        const std::string code = locale.languageCode().toStdString();
        const json pack = readJson(textsPath(code));
        ASSERT_TRUE(pack.is_object()) << textsPath(code);
        const json promises = readJson(promisesPath(code));
        if (promises.is_null()) {
            ADD_FAILURE() << code << " has no " << promisesPath(code);
            continue;
        }
        EXPECT_EQ(lines(packProblems(code, english, pack, promises)), "");
        ++checked;
    }
    EXPECT_EQ(checked, AppLocale::values().size() - 1); // every locale but English
}

namespace {

// The text a flat-key value shows; a builder given its own placeholders as arguments gives
// back its raw text, since inserted values are never searched again.
std::string rawText(const TranslationValue& value) {
    if (!value.isBuilder())
        return value.text().toStdString();
    QVariantHash arguments;
    for (const QString& name : value.parameters())
        arguments.insert(name, u'{' + name + u'}');
    return value(arguments).toStdString();
}

} // namespace

TEST(LocalePacks, TheBuiltPackHoldsExactlyTheTextsOfItsFile) {
    TextUnits units;
    const json english = readJson(textsPath("en"));
    for (AppLocale locale : AppLocale::values()) {
        if (locale == AppLocale::en)
            continue;
        const std::string code = locale.languageCode().toStdString();
        const json pack = readJson(textsPath(code));
        const auto root = awaitTask(locale.build(units));
        for (const auto& [section, texts] : english.items()) {
            for (const auto& [key, value] : texts.items()) {
                const std::string flat = section + "." + key;
                const json own = pack.value(section, json::object()).value(key, json());
                const auto ownValue = root->lookupOwn(QString::fromStdString(flat));
                ASSERT_EQ(ownValue.has_value(), own.is_string()) << code << " " << flat;
                const auto shown = (*root)[QString::fromStdString(flat)];
                ASSERT_TRUE(shown.has_value()) << code << " " << flat;
                EXPECT_EQ(rawText(*shown), own.is_string() ? own.get<std::string>() : englishText(value))
                    << code << " " << flat;
            }
        }
    }
}

TEST(LocalePacks, TheCheckNamesARemovedKeyAndAMisspeltPlaceholder) {
    const json english = readJson(textsPath("en"));
    json pack = readJson(textsPath("de"));
    const json promises = readJson(promisesPath("de"));
    ASSERT_TRUE(packProblems("de", english, pack, promises).empty());

    pack["tray"].erase("quit");
    pack["preferences"]["mcp_connect_success"] = "Quarn ist mit {agnet} verbunden. Starte {agent} neu.";
    pack["feedback"]["done"] = "";
    pack["calendar"]["status_label"] = "Zustand";
    pack["dashboard"]["focus_error"] = english["dashboard"]["focus_error"];
    pack["auth"]["password_length"] = "Das Passwort muss mindestens 6 Zeichen lang sein";
    const std::string report = lines(packProblems("de", english, pack, promises));
    for (const char* expected : {
             "de: section tray carries 16 keys; 17 are promised",
             "de: tray.quit is missing, and is not one of the keys that fall back to English",
             "de: tray.quit must read \"Quarn beenden\"",
             "de: preferences.mcp_connect_success names {agent}, {agnet}; the English text names {agent}",
             "de: feedback.done is empty",
             "de: calendar.status_label must keep the English wording",
             "de: dashboard.focus_error reads as the English text but is not one of the keys that keep it",
             "de: section auth carries 15 keys; 14 are promised",
             "de: auth.password_length is carried, but it must fall back to English",
         })
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\nin:\n" << report;
}

} // namespace locale_packs_test
