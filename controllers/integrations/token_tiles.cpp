/*
 * Holds the fixed table of dialogs that take a pasted credential, and derives their control names
 * and text keys. Whether an entry has a page decides its wording: with one it asks for a token,
 * without one for a code.
 */
#include "controllers/integrations/token_tiles.h"

namespace {

TokenField token(bool obscured = true) {
    return {QStringLiteral("token"), QStringLiteral("token_hint"), obscured};
}
TokenField code() {
    return {QStringLiteral("code"), QStringLiteral("code_hint"), false};
}
// The result always holds a value, so an entry built with it counts as a token tile in
// pastesCode().
std::optional<QUrl> page(const char* address) {
    return QUrl(QString::fromLatin1(address));
}

} // namespace

QString TokenTileKind::linkControl() const {
    return tileControlWord(tile) +
           (pastesCode() ? QStringLiteral("-get-code-link") : QStringLiteral("-get-token-link"));
}

QString TokenTileKind::linkTextKey() const {
    return tileTextWord(tile) + (pastesCode() ? QStringLiteral("_connect_dialog_get_code")
                                              : QStringLiteral("_connect_dialog_get_token"));
}

const std::vector<TokenTileKind>& tokenTileKinds() {
    using T = IntegrationTile;
    // Built on the first call and constant from then on, so references and pointers into it stay
    // valid. Field order matters: values are submitted in this order, and the Jira address check
    // reads value 0, so the site must stay first.
    static const std::vector<TokenTileKind> kinds{
        {T::asana, page("https://app.asana.com/0/my-apps"), {token()}},
        {T::monday, page("https://monday.com/developers/apps"), {token()}},
        // Jira: the site and the account's e-mail are plain, the token hidden.
        {T::jira,
         page("https://id.atlassian.com/manage-profile/security/api-tokens"),
         {{QStringLiteral("site"), QStringLiteral("site_hint"), false},
          {QStringLiteral("email"), QStringLiteral("email_hint"), false},
          token()}},
        {T::linear, page("https://linear.app/settings/api"), {token()}},
        {T::todoist, page("https://app.todoist.com/app/settings/integrations/developer"), {token()}},
        {T::notion, page("https://www.notion.so/my-integrations"), {token()}},
        {T::slack, page("https://api.slack.com/apps"), {token()}},
        {T::teams, std::nullopt, {code()}},
        {T::outlookCalendar, std::nullopt, {code()}},
    };
    return kinds;
}

// The pointer leads into the static table, so the caller does not own it.
const TokenTileKind* tokenTileKind(IntegrationTile tile) {
    for (const TokenTileKind& kind : tokenTileKinds())
        if (kind.tile == tile)
            return &kind;
    return nullptr;
}
