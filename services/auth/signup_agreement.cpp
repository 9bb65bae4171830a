/*
 * Builds the agreement line from a translated text and a table of placeholders. `links` supplies
 * the table, `split` does the cutting, and `pieces` joins both for the current language.
 */
#include "services/auth/signup_agreement.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/shell/product_website.h"

std::vector<SignupAgreement::Link> SignupAgreement::links() {
    const auto texts = t();
    return {
        {QStringLiteral("{terms}"), texts->auth.terms_and_conditions(),
         ProductWebsite::pageUrl(QStringLiteral("/terms"))},
        {QStringLiteral("{privacy}"), texts->auth.privacy_policy(),
         ProductWebsite::pageUrl(QStringLiteral("/privacy"))},
    };
}

std::vector<SignupAgreement::Piece> SignupAgreement::split(const QString& text,
                                                           const std::vector<Link>& links) {
    std::vector<Piece> pieces;
    QString remainder = text;
    while (!remainder.isEmpty()) {
        const Link* next = nullptr;
        qsizetype nextAt = -1;
        for (const Link& link : links) {
            const qsizetype at = remainder.indexOf(link.placeholder);
            // The earliest placeholder in the text wins, whatever the table's order, which lets
            // translations swap the two links.
            if (at >= 0 && (nextAt < 0 || at < nextAt)) {
                next = &link;
                nextAt = at;
            }
        }
        if (!next) {
            pieces.push_back({remainder, std::nullopt});
            break;
        }
        // A placeholder at the very start, or right after another, adds no empty plain piece.
        if (nextAt > 0)
            pieces.push_back({remainder.left(nextAt), std::nullopt});
        pieces.push_back({next->text, next->url});
        remainder = remainder.mid(nextAt + next->placeholder.size());
    }
    return pieces;
}

std::vector<SignupAgreement::Piece> SignupAgreement::pieces() {
    return split(t()->auth.signup_agreement(), links());
}
