// Turns the screen texts (i18n/texts/<locale>.json) into C++ at build time:
//   translation_sections.h        one accessor class per section, one accessor per key
//   translation_catalog_data.cpp  the key table and the base locale's texts
//   strings_<locale>.cpp          one translated locale's pack: its text table
//
// Usage: quarn_i18n_gen <texts dir> <output dir> <base locale> [<locale>...]
//
// The base locale's file defines every section, key and parameter. Its values are either
// a text or {"text": ..., "integerParameters": [...], "literalBraces": true}; a "{name}"
// in a text is a named parameter unless the key says its braces are literal. A translated
// file maps section -> key -> text and may leave keys out (they show the base text); it
// must keep exactly the base text's "{...}" markers. Any other shape stops the build with
// a message that names the file and the key.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

struct Key {
    std::string section;
    std::string name;
    std::string text;
    std::vector<std::string> parameters;
    std::set<std::string> integerParameters;
    std::set<std::string> markers; // every "{...}" of the text, parameters or not
};

struct Section {
    std::string name;
    std::vector<int> keys;
};

struct Catalog {
    std::vector<Section> sections;
    std::vector<Key> keys;
    std::map<std::string, int> index; // "section.key" -> key number
};

class GenError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

const std::set<std::string> kCppKeywords = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default",
    "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false",
    "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public",
    "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
    "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
    // Names the generated code itself uses.
    "meta", "lookupOwn", "signals", "slots", "emit", "foreach"};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw GenError(path + ": cannot be read");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Parses JSON and refuses a key that appears twice in one object: the plain parser would
// silently keep the last one, and a doubled key in a text file is always a mistake.
json parseStrict(const std::string& path) {
    std::vector<std::set<std::string>> open;
    std::string duplicate;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            open.pop_back();
        } else if (event == json::parse_event_t::key) {
            if (!open.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                duplicate = parsed.get<std::string>();
        }
        return true;
    };
    json document;
    try {
        document = json::parse(readFile(path), callback);
    } catch (const json::exception& e) {
        throw GenError(path + ": " + e.what());
    }
    if (!duplicate.empty())
        throw GenError(path + ": the key \"" + duplicate + "\" appears twice in one object");
    if (!document.is_object())
        throw GenError(path + ": the top level must be an object of sections");
    return document;
}

void requireIdentifier(const std::string& name, const std::regex& pattern, const std::string& where) {
    if (!std::regex_match(name, pattern))
        throw GenError(where + ": \"" + name + "\" is not a valid name");
    if (kCppKeywords.count(name))
        throw GenError(where + ": \"" + name + "\" is reserved in the generated code");
}

const std::regex kMarker(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})");

std::vector<std::string> markersInOrder(const std::string& text) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kMarker); it != std::sregex_iterator();
         ++it) {
        std::string name = (*it)[1];
        if (std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(name);
    }
    return found;
}

Catalog readBase(const std::string& path) {
    const std::regex sectionName("[a-z][a-z0-9_]*");
    const std::regex keyName("[a-z][a-z0-9_]*");
    const std::regex parameterName("[a-z][A-Za-z0-9]*");
    Catalog catalog;
    const json document = parseStrict(path);
    for (const auto& [sectionKey, sectionValue] : document.items()) {
        requireIdentifier(sectionKey, sectionName, path);
        if (!sectionValue.is_object() || sectionValue.empty())
            throw GenError(path + ": section \"" + sectionKey + "\" must be a non-empty object");
        Section section{sectionKey, {}};
        for (const auto& [keyKey, value] : sectionValue.items()) {
            const std::string where = path + ": " + sectionKey + "." + keyKey;
            requireIdentifier(keyKey, keyName, path + ": " + sectionKey);
            Key key{sectionKey, keyKey, {}, {}, {}, {}};
            bool literalBraces = false;
            if (value.is_string()) {
                key.text = value.get<std::string>();
            } else if (value.is_object()) {
                for (const auto& [field, fieldValue] : value.items()) {
                    if (field == "text" && fieldValue.is_string()) {
                        key.text = fieldValue.get<std::string>();
                    } else if (field == "literalBraces" && fieldValue.is_boolean()) {
                        literalBraces = fieldValue.get<bool>();
                    } else if (field == "integerParameters" && fieldValue.is_array()) {
                        for (const auto& name : fieldValue) {
                            if (!name.is_string())
                                throw GenError(where + ": integerParameters must list names");
                            key.integerParameters.insert(name.get<std::string>());
                        }
                    } else {
                        throw GenError(where + ": unexpected field \"" + field + "\"");
                    }
                }
                if (!value.contains("text"))
                    throw GenError(where + ": the object has no \"text\"");
            } else {
                throw GenError(where + ": the value must be a text or an object");
            }
            const auto markers = markersInOrder(key.text);
            key.markers.insert(markers.begin(), markers.end());
            if (!literalBraces) {
                key.parameters = markers;
                for (const auto& name : key.parameters)
                    requireIdentifier(name, parameterName, where);
            }
            for (const auto& name : key.integerParameters) {
                if (std::find(key.parameters.begin(), key.parameters.end(), name) == key.parameters.end())
                    throw GenError(where + ": integer parameter \"" + name + "\" is not in the text");
            }
            const int number = static_cast<int>(catalog.keys.size());
            catalog.index[sectionKey + "." + keyKey] = number;
            catalog.keys.push_back(std::move(key));
            section.keys.push_back(number);
        }
        catalog.sections.push_back(std::move(section));
    }
    if (catalog.keys.empty())
        throw GenError(path + ": no texts");
    return catalog;
}

// A translated locale: one optional text per base key.
std::vector<std::optional<std::string>> readTranslation(const std::string& path, const Catalog& base) {
    std::vector<std::optional<std::string>> texts(base.keys.size());
    const json document = parseStrict(path);
    for (const auto& [sectionKey, sectionValue] : document.items()) {
        if (!sectionValue.is_object())
            throw GenError(path + ": section \"" + sectionKey + "\" must be an object");
        for (const auto& [keyKey, value] : sectionValue.items()) {
            const std::string flat = sectionKey + "." + keyKey;
            const auto found = base.index.find(flat);
            if (found == base.index.end())
                throw GenError(path + ": " + flat + " is not a key of the base texts");
            if (!value.is_string())
                throw GenError(path + ": " + flat + " must be a text");
            const std::string text = value.get<std::string>();
            const auto markers = markersInOrder(text);
            if (std::set<std::string>(markers.begin(), markers.end()) != base.keys[found->second].markers)
                throw GenError(path + ": " + flat + " must keep exactly the markers of the base text");
            texts[found->second] = text;
        }
    }
    return texts;
}

// UTF-8 -> a C++ UTF-16 literal; everything outside printable ASCII is escaped so the
// generated file reads the same under any source character set.
std::string literal(const std::string& utf8) {
    std::string out = "u\"";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned codePoint;
        int length;
        if (c < 0x80) {
            codePoint = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            codePoint = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            codePoint = c & 0x0F;
            length = 3;
        } else {
            codePoint = c & 0x07;
            length = 4;
        }
        for (int k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        char buffer[16];
        if (codePoint == '"' || codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(codePoint);
        } else if (codePoint >= 0x20 && codePoint < 0x7F) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x20) {
            std::snprintf(buffer, sizeof buffer, "\\%03o", codePoint);
            out += buffer;
        } else if (codePoint <= 0xFFFF) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", codePoint);
            out += buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "\\U%08X", codePoint);
            out += buffer;
        }
    }
    return out + "\"";
}

std::string className(const std::string& section) {
    std::string name = "Translations";
    bool upper = true;
    for (char c : section) {
        if (c == '_') {
            upper = true;
        } else {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return name;
}

const char* kBanner = "// Generated by quarn_i18n_gen from i18n/texts; edit the texts, not this file.\n";

std::string sectionsHeader(const Catalog& catalog) {
    std::ostringstream out;
    out << kBanner << "#pragma once\n\n#include \"i18n/translation_section.h\"\n\n";
    for (const auto& section : catalog.sections) {
        out << "class " << className(section.name) << " final : public TranslationSection {\npublic:\n"
            << "    using TranslationSection::TranslationSection;\n";
        for (int number : section.keys) {
            const Key& key = catalog.keys[number];
            if (key.parameters.empty()) {
                out << "    QString " << key.name << "() const { return textAt(" << number << "); }\n";
                continue;
            }
            out << "    QString " << key.name << "(";
            for (size_t p = 0; p < key.parameters.size(); ++p) {
                const auto& name = key.parameters[p];
                out << (p ? ", " : "") << (key.integerParameters.count(name) ? "qint64 " : "const QString& ")
                    << name;
            }
            out << ") const {\n        return formatAt(" << number << ", {";
            for (size_t p = 0; p < key.parameters.size(); ++p) {
                const auto& name = key.parameters[p];
                out << (p ? ", " : "")
                    << (key.integerParameters.count(name) ? "QString::number(" + name + ")" : name);
            }
            out << "});\n    }\n";
        }
        out << "};\n\n";
    }
    out << "// The sections of one translations root, in lookup order.\nstruct TranslationSectionSet {\n"
        << "    explicit TranslationSectionSet(LocaleTexts texts)\n        : ";
    for (size_t s = 0; s < catalog.sections.size(); ++s)
        out << (s ? ", " : "") << catalog.sections[s].name << "(texts)";
    out << " {}\n";
    for (const auto& section : catalog.sections)
        out << "    const " << className(section.name) << " " << section.name << ";\n";
    out << "};\n";
    return out.str();
}

// The text table of one locale: one entry per key, in key order; "{}" (a null view) marks a
// key the locale does not carry.
void writeTextTable(std::ostringstream& out, const std::string& name,
                    const std::vector<std::optional<std::string>>& texts) {
    out << "const QStringView " << name << "[] = {\n";
    for (const auto& text : texts)
        out << "    " << (text ? literal(*text) : std::string("{}")) << ",\n";
    out << "};\n";
}

std::string tableName(const std::string& locale) {
    return "texts_" + locale;
}

// The keys, the section names and the base locale's texts; the translated locales' tables
// are referred to here and defined in a unit of their own each (packSource).
std::string catalogSource(const Catalog& catalog, const std::vector<std::string>& locales,
                          const std::vector<std::optional<std::string>>& baseTexts) {
    std::ostringstream out;
    out << kBanner << "#include \"i18n/translation_catalog.h\"\n\n";
    for (size_t l = 1; l < locales.size(); ++l)
        out << "extern const QStringView " << tableName(locales[l]) << "[];\n";
    out << "\nnamespace {\n\n";
    for (size_t k = 0; k < catalog.keys.size(); ++k) {
        const Key& key = catalog.keys[k];
        if (key.parameters.empty())
            continue;
        out << "constexpr QStringView parameters" << k << "[] = {";
        for (size_t p = 0; p < key.parameters.size(); ++p)
            out << (p ? ", " : "") << literal(key.parameters[p]);
        out << "};\n";
    }
    out << "\nconstexpr QStringView sectionTable[] = {";
    for (size_t s = 0; s < catalog.sections.size(); ++s)
        out << (s ? ", " : "") << literal(catalog.sections[s].name);
    out << "};\n\nconstexpr CatalogKey keyTable[] = {\n";
    for (size_t s = 0; s < catalog.sections.size(); ++s) {
        for (int number : catalog.sections[s].keys) {
            const Key& key = catalog.keys[number];
            unsigned integerMask = 0;
            for (size_t p = 0; p < key.parameters.size(); ++p) {
                if (key.integerParameters.count(key.parameters[p]))
                    integerMask |= 1u << p;
            }
            out << "    {" << literal(key.section + "." + key.name) << ", " << s << ", "
                << key.parameters.size() << ", " << integerMask << ", "
                << (key.parameters.empty() ? std::string("nullptr") : "parameters" + std::to_string(number))
                << "},\n";
        }
    }
    out << "};\n\n// " << locales[0] << "\n";
    writeTextTable(out, "baseTexts", baseTexts);
    out << "\n} // namespace\n\n"
        << "const CatalogKey* const TranslationCatalog::keys = keyTable;\n"
        << "const QStringView* const TranslationCatalog::sectionNames = sectionTable;\n"
        << "const QStringView* const TranslationCatalog::texts[] = {baseTexts";
    for (size_t l = 1; l < locales.size(); ++l)
        out << ", " << tableName(locales[l]);
    out << "};\n";
    return out.str();
}

// One translated locale's pack: its text table alone, in a unit of its own.
std::string packSource(const std::string& locale, const std::vector<std::optional<std::string>>& texts) {
    std::ostringstream out;
    out << kBanner << "#include <QStringView>\n\n// " << locale << "\nextern const QStringView "
        << tableName(locale) << "[];\n";
    writeTextTable(out, tableName(locale), texts);
    return out.str();
}

// The sizes go into a small header of their own; the catalog's declarations stay hand-written.
std::string countsHeader(const Catalog& catalog, size_t localeCount) {
    std::ostringstream out;
    out << kBanner << "#pragma once\n\nnamespace TranslationCatalog {\n"
        << "inline constexpr int keyCount = " << catalog.keys.size() << ";\n"
        << "inline constexpr int sectionCount = " << catalog.sections.size() << ";\n"
        << "inline constexpr int localeCount = " << localeCount << ";\n} // namespace TranslationCatalog\n";
    return out.str();
}

// Rewrites a file only when its content changes, so an unchanged text set rebuilds nothing.
void writeIfChanged(const std::string& path, const std::string& content) {
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
        std::ostringstream old;
        old << existing.rdbuf();
        if (old.str() == content)
            return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw GenError(path + ": cannot be written");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: quarn_i18n_gen <texts dir> <output dir> <base locale> [<locale>...]\n";
        return 2;
    }
    try {
        const std::string textsDir = argv[1];
        const std::string outDir = argv[2];
        std::vector<std::string> locales(argv + 3, argv + argc);
        const Catalog catalog = readBase(textsDir + "/" + locales[0] + ".json");
        std::vector<std::vector<std::optional<std::string>>> texts;
        std::vector<std::optional<std::string>> base;
        for (const auto& key : catalog.keys)
            base.emplace_back(key.text);
        texts.push_back(std::move(base));
        for (size_t l = 1; l < locales.size(); ++l)
            texts.push_back(readTranslation(textsDir + "/" + locales[l] + ".json", catalog));
        writeIfChanged(outDir + "/translation_catalog_size.h", countsHeader(catalog, locales.size()));
        writeIfChanged(outDir + "/translation_sections.h", sectionsHeader(catalog));
        writeIfChanged(outDir + "/translation_catalog_data.cpp", catalogSource(catalog, locales, texts[0]));
        for (size_t l = 1; l < locales.size(); ++l)
            writeIfChanged(outDir + "/strings_" + locales[l] + ".cpp", packSource(locales[l], texts[l]));
    } catch (const GenError& e) {
        std::cerr << "quarn_i18n_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
