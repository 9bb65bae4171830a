/*
 * Routes each request by its path and answers sign-in, table and function calls from state held in
 * memory. The key check in handle comes first for all but the two addresses a browser opens
 * itself, authorize and verify. A sign-in ends in issueSession, either directly or through a
 * one-use code that authorize or verify puts in m_codes and token redeems. Sessions, codes and
 * mail links refer to accounts by user id, so m_users is the state they share. Changes to accounts
 * or session tokens need saveUser or saveTokens afterwards, or a store does not learn of them.
 */
#include "tools/local_cloud/local_cloud_backend.h"

#include "tools/local_cloud/local_cloud_store.h"
#include "utils/uuid.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace {

using Json = nlohmann::ordered_json;

// Part of what a stored password hash depends on: with another count, passwords hashed earlier and
// kept in a store no longer match.
constexpr int kPasswordIterations = 10000;

CloudReply jsonAnswer(int status, const Json& body) {
    return CloudReply::json(status, QByteArray::fromStdString(body.dump()));
}

// The authentication's error form.
CloudReply authError(int status, const char* code, const char* message) {
    return jsonAnswer(status, Json{{"code", status}, {"error_code", code}, {"msg", message}});
}

// The array starts with undefined content and generate overwrites every byte. The system generator
// is used because salts, session tokens and mail tokens are made from these bytes and must not be
// predictable.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// 24 random bytes give 48 hex digits, so an access token is "local-at-" and 48 digits, 57
// characters in all. The prefix tells the two kinds apart for a reader; lookups hash the whole
// string.
QString randomToken(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(randomBytes(24).toHex());
}

// Tokens are looked up, and kept, by their hash only.
QByteArray tokenHash(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// The salt makes equal passwords hash differently. Digest, iteration count and the length of 32
// bytes must be the same when an account is created and when a password is checked.
QByteArray passwordHash(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPasswordIterations, 32);
}

// Gives an empty string for a missing key and for a value that is not a string. It also works on a
// body that failed to parse, since find returns end() on anything but an object; callers therefore
// need no check of their own.
QString text(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Where a redirect may lead: back to this machine (a loopback listener or the app's deep link),
// never to another host, so that no code or session travels elsewhere.
bool isAllowedRedirect(const QUrl& target) {
    const QString host = target.host().toLower();
    // The host must match in full, so a longer name that merely begins with "localhost" is
    // refused. The port is not compared, because a loopback listener may use whichever one is
    // free.
    const bool loopback = (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")) &&
                          (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
    const bool deepLink = target.scheme() == QLatin1String("ioquarn") || target.scheme() == QLatin1String("ioquarndev");
    return target.isValid() && (loopback || deepLink);
}

QString queryValue(const CloudRequest& request, const char* key) {
    return QUrlQuery(QString::fromLatin1(request.query))
        .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// key=value pairs, percent-encoded, for a redirect's query or fragment.
QString formEncode(const std::vector<std::pair<QString, QString>>& items) {
    // Only the values are encoded. Keys go in as they are, so they must be plain names without
    // "&", "=" or "%".
    QStringList pairs;
    for (const auto& [key, value] : items)
        pairs << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return pairs.join(QLatin1Char('&'));
}

// 303 makes the browser fetch the target with GET.
CloudReply seeOther(const QUrl& target) {
    return {303, {{"Location", target.toEncoded()}}, {}, false};
}

} // namespace

LocalCloudBackend::LocalCloudBackend(std::shared_ptr<Clock> clock, QString publishableKey,
                                     std::shared_ptr<LocalCloudStore> store)
    : m_clock(std::move(clock)), m_publishableKey(std::move(publishableKey)), m_store(std::move(store)) {
    // Without a store everything stays in memory. With one, the load comes before the listener is
    // set, so that rows put back by the load are not reported as changes and saved again.
    if (!m_store)
        return;
    m_store->load(*this);
    m_tables.setChangeListener([this](const LocalRestTables::Change& change) { m_store->saveChange(change); });
}

LocalCloudBackend::~LocalCloudBackend() = default;

// Whole seconds, the fraction cut off: 5,999,999 microseconds give 5. Every expiry time here is
// compared in this unit.
std::int64_t LocalCloudBackend::nowSeconds() const {
    return m_clock->now().microsecondsSinceEpoch() / 1000000;
}

void LocalCloudBackend::saveUser(const User& user) {
    if (m_store)
        m_store->saveUser(user);
}

// Does not look for an existing account of that address; callers check userIdForEmail first. An
// empty password leaves salt and hash empty, which passwordMatches takes as no password sign-in.
// The account starts out confirmed. The returned reference points into m_users and stays valid
// when other users are added, as std::map does not move its entries.
LocalCloudBackend::User& LocalCloudBackend::createUser(const QString& email, const QString& password,
                                                       const QString& provider) {
    User user;
    user.id = Uuid::v4();
    user.email = email;
    if (!password.isEmpty()) {
        user.passwordSalt = randomBytes(16);
        user.passwordHash = passwordHash(password, user.passwordSalt);
    }
    user.createdAt = m_clock->nowUtc().toIso8601();
    user.provider = provider;
    User& stored = m_users[user.id] = user;
    saveUser(stored);
    return stored;
}

// The test for an empty hash comes first, so an account made through authorize is refused for
// every password, the empty one included.
bool LocalCloudBackend::passwordMatches(const User& user, const QString& password) const {
    return !user.passwordHash.isEmpty() && passwordHash(password, user.passwordSalt) == user.passwordHash;
}

void LocalCloudBackend::signedIn(User& user) {
    user.lastSignInAt = m_clock->nowUtc().toIso8601();
    saveUser(user);
}

// For a known address the existing id is returned and the password given here is ignored.
QString LocalCloudBackend::addUser(const QString& email, const QString& password) {
    if (const auto existing = userIdForEmail(email))
        return *existing;
    return createUser(email, password, QStringLiteral("email")).id;
}

// Addresses differing only in letter case are one account, while m_users is keyed by id, hence the
// walk through all users.
std::optional<QString> LocalCloudBackend::userIdForEmail(const QString& email) const {
    for (const auto& [id, user] : m_users)
        if (user.email.compare(email, Qt::CaseInsensitive) == 0)
            return id;
    return std::nullopt;
}

std::optional<QString> LocalCloudBackend::userForAccessToken(const QString& token) const {
    auto it = m_accessTokens.find(tokenHash(token));
    // A token is already expired in the second it names: issued at 1000 with a lifetime of 3600,
    // it works at 4599 and is refused at 4600.
    if (it == m_accessTokens.end() || it->second.expiresAt <= nowSeconds())
        return std::nullopt;
    return it->second.userId;
}

// The password salt and hash are deliberately absent from this object, as it is sent to clients.
// last_sign_in_at is left out until there has been a sign-in.
Json LocalCloudBackend::userJson(const User& user) const {
    Json json;
    json["id"] = user.id.toStdString();
    json["aud"] = "authenticated";
    json["role"] = "authenticated";
    json["email"] = user.email.toStdString();
    json["created_at"] = user.createdAt.toStdString();
    if (user.lastSignInAt)
        json["last_sign_in_at"] = user.lastSignInAt->toStdString();
    json["app_metadata"] =
        Json{{"provider", user.provider.toStdString()}, {"providers", {user.provider.toStdString()}}};
    json["user_metadata"] = Json::object();
    return json;
}

// Creates an access and a refresh token for a user who must exist, since m_users.at throws
// otherwise. The plain tokens appear in the returned JSON alone; the maps get their hashes, so a
// lost token cannot be read back.
Json LocalCloudBackend::issueSession(const QString& userId) {
    const std::int64_t now = nowSeconds();
    // Expired access tokens serve nobody any more.
    std::erase_if(m_accessTokens, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    const QString access = randomToken("local-at-");
    const QString refresh = randomToken("local-rt-");
    const std::int64_t expiresAt = now + m_tokenLifetime;
    m_accessTokens[tokenHash(access)] = {userId, expiresAt};
    m_refreshTokens[tokenHash(refresh)] = {userId, false};
    // Saves both maps at once, which also covers the expired entries removed above and a refresh
    // token that the caller has just marked as used.
    saveTokens();
    Json session;
    session["access_token"] = access.toStdString();
    session["token_type"] = "bearer";
    session["expires_in"] = m_tokenLifetime;
    session["expires_at"] = expiresAt;
    session["refresh_token"] = refresh.toStdString();
    session["user"] = userJson(m_users.at(userId));
    return session;
}

void LocalCloudBackend::saveTokens() {
    if (m_store)
        m_store->saveTokens(m_accessTokens, m_refreshTokens);
}

// An empty result means the request may go on; a reply means it is refused and must be returned as
// it is. With the publishable key userId stays unset, and the tables or function then see a
// request without a user.
std::optional<CloudReply> LocalCloudBackend::checkBearer(const CloudRequest& request,
                                                         std::optional<QString>& userId) const {
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    if (!header.startsWith("Bearer "))
        return jsonAnswer(401, Json{{"code", "PGRST302"}, {"message", "Anonymous access is disabled"}});
    const QString bearer = QString::fromLatin1(header.mid(7));
    if (bearer == m_publishableKey)
        return std::nullopt;
    auto it = m_accessTokens.find(tokenHash(bearer));
    // Expired tokens are removed when the next session is issued. The same old token can thus be
    // answered with "JWT expired" at first and, once removed, with this signature error.
    if (it == m_accessTokens.end())
        return jsonAnswer(401, Json{{"code", "PGRST301"}, {"message", "JWSError JWSInvalidSignature"}});
    if (it->second.expiresAt <= nowSeconds())
        return jsonAnswer(401, Json{{"code", "PGRST301"}, {"message", "JWT expired"}});
    userId = it->second.userId;
    return std::nullopt;
}

CloudReply LocalCloudBackend::handle(const CloudRequest& request) {
    // The browser comes to the authorize address without the key.
    if (request.method == "GET" && request.path == "/auth/v1/authorize")
        return authorize(request);
    // So does the link of a mail.
    if (request.method == "GET" && request.path == "/auth/v1/verify")
        return verify(request);
    // A missing header counts as an empty key. The two routes above must stay before this check,
    // because a browser following a link sends no such header.
    if (request.header("apikey").value_or(QByteArray()) != m_publishableKey.toUtf8())
        return jsonAnswer(401, Json{{"message", "Invalid API key"}});

    // 9 is the length of "/auth/v1/", so "/auth/v1/token" passes on "token". The same count fits
    // "/rest/v1/" below, and 14 fits "/functions/v1/".
    if (request.path.startsWith("/auth/v1/"))
        return auth(request, request.path.mid(9));
    std::optional<QString> userId;
    if (request.path.startsWith("/rest/v1/")) {
        if (auto refused = checkBearer(request, userId))
            return *refused;
        const QString table = QUrl::fromPercentEncoding(request.path.mid(9));
        CloudReply reply = m_tables.handle(request, table, userId);
        const auto trigger = m_tableWrites.find(table);
        // The handler runs for a POST by a signed-in user that the tables accepted; 201 / 100 is
        // 2, while 409 / 100 is 4. Requests with just the publishable key do not start it.
        if (trigger != m_tableWrites.end() && userId && request.method == "POST" && reply.status / 100 == 2) {
            // The handler gets the rows as the client sent them, not as the tables stored them. A
            // single object is wrapped in an array, so handlers can loop in either case. It
            // finishes before the reply goes out, so the client's next request sees its effects.
            Json rows = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
            trigger->second(rows.is_object() ? Json::array({rows}) : rows, *userId);
        }
        return reply;
    }
    if (request.path.startsWith("/functions/v1/")) {
        if (auto refused = checkBearer(request, userId))
            return *refused;
        auto fn = m_functions.find(QUrl::fromPercentEncoding(request.path.mid(14)));
        if (fn == m_functions.end())
            return jsonAnswer(404,
                              Json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
        return fn->second(request, userId);
    }
    return jsonAnswer(404, Json{{"message", "no route matched with those values"}});
}

CloudReply LocalCloudBackend::auth(const CloudRequest& request, const QByteArray& endpoint) {
    // Parsing without exceptions: an empty or malformed body gives a discarded value, from which
    // text reads empty strings, and each endpoint then refuses it by its own rules.
    const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (request.method == "POST" && endpoint == "signup")
        return signUp(request, body);
    if (request.method == "POST" && endpoint == "token")
        return token(request, body);
    if (request.method == "POST" && endpoint == "recover")
        return recover(request, body);
    if (endpoint == "user" || endpoint == "logout") {
        const QByteArray header = request.header("Authorization").value_or(QByteArray());
        const QString bearer = QString::fromLatin1(header.mid(7));
        const auto userId = userForAccessToken(bearer);
        // The prefix has to be checked as well as the token, because the text after the first
        // seven characters was looked up whatever the header began with.
        if (!header.startsWith("Bearer ") || !userId)
            return authError(401, "bad_jwt",
                             "invalid JWT: unable to parse or verify signature, token is expired");
        if (request.method == "GET" && endpoint == "user")
            return jsonAnswer(200, userJson(m_users.at(*userId)));
        if (request.method == "POST" && endpoint == "logout") {
            m_accessTokens.erase(tokenHash(bearer));
            // Sign-out ends this access token at once and bars all refresh tokens of the user.
            // Other access tokens of the user last until they expire but cannot be renewed.
            // Marking the entries instead of erasing them makes a later refresh answer "Already
            // Used" rather than "Not Found".
            for (auto& [hash, refresh] : m_refreshTokens)
                if (refresh.userId == *userId)
                    refresh.used = true;
            saveTokens();
            return {204, {}, {}, false};
        }
    }
    return authError(404, "not_found", "Not found");
}

CloudReply LocalCloudBackend::signUp(const CloudRequest& request, const Json& body) {
    const QString email = text(body, "email").trimmed();
    const QString password = text(body, "password");
    if (!email.contains(QLatin1Char('@')))
        return authError(400, "validation_failed", "Unable to validate email address: invalid format");
    if (password.size() < 6)
        return authError(422, "weak_password", "Password should be at least 6 characters.");
    if (userIdForEmail(email))
        return authError(422, "user_already_exists", "User already registered");
    User& user = createUser(email, password, QStringLiteral("email"));
    // createUser has stored the account as confirmed, so the flag is cleared and saved again
    // before the mail goes out. The answer then holds the user without a session; the link in the
    // mail brings the sign-in.
    if (!m_autoConfirm) {
        user.confirmed = false;
        saveUser(user);
        sendMail(user, QStringLiteral("signup"), request, body);
        return jsonAnswer(200, userJson(user));
    }
    user.lastSignInAt = user.createdAt;
    saveUser(user);
    return jsonAnswer(200, issueSession(user.id));
}

// Exchanges a password, a refresh token or a code for a new session, chosen by grant_type in the
// query; the credentials themselves are in the body.
CloudReply LocalCloudBackend::token(const CloudRequest& request, const Json& body) {
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString grant = query.queryItemValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password")) {
        const auto id = userIdForEmail(text(body, "email"));
        // An unknown address and a wrong password get the same answer. Whether the address is
        // confirmed is looked at afterwards, so that is told only to someone who knows the
        // password.
        if (!id || !passwordMatches(m_users[*id], text(body, "password")))
            return authError(400, "invalid_credentials", "Invalid login credentials");
        if (!m_users[*id].confirmed)
            return authError(400, "email_not_confirmed", "Email not confirmed");
        signedIn(m_users[*id]);
        return jsonAnswer(200, issueSession(*id));
    }
    if (grant == QLatin1String("refresh_token")) {
        // Counts attempts, failed ones included, since it comes before the lookup.
        ++m_refreshCount;
        auto it = m_refreshTokens.find(tokenHash(text(body, "refresh_token")));
        if (it == m_refreshTokens.end())
            return authError(400, "refresh_token_not_found",
                             "Invalid Refresh Token: Refresh Token Not Found");
        if (it->second.used)
            return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        it->second.used = true; // refresh tokens rotate: each one serves once
        // Inserting the new token leaves this entry in place, so the reference to its userId stays
        // valid during the call.
        return jsonAnswer(200, issueSession(it->second.userId));
    }
    if (grant == QLatin1String("pkce")) {
        auto it = m_codes.find(text(body, "auth_code"));
        if (it == m_codes.end())
            return authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        // Copied because erase invalidates the iterator. As the code is erased before the verifier
        // is checked, a wrong verifier uses it up too.
        const PendingCode code = it->second;
        m_codes.erase(it); // a code serves one exchange
        const QByteArray digest =
            QCryptographicHash::hash(text(body, "code_verifier").toUtf8(), QCryptographicHash::Sha256);
        // The challenge is the SHA-256 of the verifier in URL-safe base64 without padding: 32
        // bytes become 43 characters. With padding or the ordinary alphabet, correct verifiers
        // would be refused.
        if (digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) !=
            code.challenge.toLatin1())
            return authError(400, "bad_code_verifier",
                             "code challenge does not match previously saved code verifier");
        signedIn(m_users[code.userId]);
        return jsonAnswer(200, issueSession(code.userId));
    }
    return authError(400, "unsupported_grant_type", "unsupported_grant_type");
}

CloudReply LocalCloudBackend::authorize(const CloudRequest& request) {
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
    const QString challenge = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    // All of this is checked before an account is looked up or created, so a refused request
    // leaves no trace in m_users.
    if (redirect.isEmpty() || challenge.isEmpty() ||
        query.queryItemValue(QStringLiteral("code_challenge_method")).toLower() != QLatin1String("s256"))
        return authError(400, "validation_failed",
                         "redirect_to, code_challenge and code_challenge_method=s256 are required");
    QUrl target(redirect);
    if (!isAllowedRedirect(target))
        return authError(400, "validation_failed", "redirect_to is not an allowed address");
    // Stands in for the provider's consent page: the account is signed in at once.
    const auto existing = userIdForEmail(m_oauthEmail);
    const QString userId =
        existing ? *existing : createUser(m_oauthEmail, QString(), QStringLiteral("google")).id;
    const QString code = Uuid::v4();
    m_codes[code] = {userId, challenge};
    // Starting from the target's own query keeps its parameters: a target ending in "?x=1" goes
    // back with "?x=1&code=" and the code.
    QUrlQuery back(target);
    back.addQueryItem(QStringLiteral("code"), code);
    target.setQuery(back);
    return {302, {{"Location", target.toEncoded()}}, {}, false};
}

CloudReply LocalCloudBackend::recover(const CloudRequest& request, const Json& body) {
    const QString email = text(body, "email");
    // Records each requested address, also one without an account, for recoveryEmails.
    m_recoveryEmails.push_back(email);
    // The answer is the same whether or not the address has an account: it tells nobody which do.
    if (const auto id = userIdForEmail(email))
        sendMail(m_users.at(*id), QStringLiteral("recovery"), request, body);
    return jsonAnswer(200, Json::object());
}

void LocalCloudBackend::sendMail(const User& user, const QString& type, const CloudRequest& request,
                                 const Json& body) {
    const QString redirect = queryValue(request, "redirect_to");
    const QString challenge = text(body, "code_challenge");
    const bool s256 = text(body, "code_challenge_method").toLower() == QLatin1String("s256");
    const QString token = QString::fromLatin1(randomBytes(32).toHex());
    // Only the hash of the token is kept, while the link carries the token itself. A challenge
    // that is not marked S256 is stored as empty, which makes verify put the session in the
    // fragment instead of sending a code.
    m_mailTokens[tokenHash(token)] = {user.id, type, s256 ? challenge : QString(), nowSeconds() + m_mailLinkLifetime};
    std::vector<std::pair<QString, QString>> items{{QStringLiteral("token"), token}, {QStringLiteral("type"), type}};
    if (!redirect.isEmpty())
        items.emplace_back(QStringLiteral("redirect_to"), redirect);
    Mail mail;
    mail.to = user.email;
    mail.type = type;
    mail.subject = type == QLatin1String("signup") ? QStringLiteral("Confirm your signup")
                                                   : QStringLiteral("Reset your password");
    mail.link = m_publicUrl + QStringLiteral("/auth/v1/verify?") + formEncode(items);
    m_mails.push_back(mail);
    // Called last, when the token is registered and the mail recorded, so a handler may open the
    // link straight away.
    if (m_mailHandler)
        m_mailHandler(mail);
}

CloudReply LocalCloudBackend::verify(const CloudRequest& request) {
    const QUrl target(queryValue(request, "redirect_to"));
    // Checked before the token, because the answer to a bad link is itself a redirect to this
    // address.
    if (target.isEmpty() || !isAllowedRedirect(target))
        return authError(400, "validation_failed", "redirect_to is not an allowed address");
    const auto it = m_mailTokens.find(tokenHash(queryValue(request, "token")));
    const std::int64_t now = nowSeconds();
    // The type in the link must be the one the token was made for, so a recovery token does not
    // pass as a signup one. A failed attempt leaves the token in place.
    const bool valid = it != m_mailTokens.end() && it->second.expiresAt > now &&
                       it->second.type == queryValue(request, "type") && m_users.count(it->second.userId);
    if (!valid) {
        // As the hosted service answers a used, unknown or expired link.
        QUrl back(target);
        back.setFragment(formEncode({{QStringLiteral("error"), QStringLiteral("access_denied")},
                                     {QStringLiteral("error_code"), QStringLiteral("otp_expired")},
                                     {QStringLiteral("error_description"),
                                      QStringLiteral("Email link is invalid or has expired")}}),
                         QUrl::TolerantMode);
        return seeOther(back);
    }
    // A copy, since the entry is erased next and its user, challenge and type are needed below.
    const MailToken used = it->second;
    m_mailTokens.erase(it); // each link serves once
    std::erase_if(m_mailTokens, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    User& user = m_users.at(used.userId);
    // Opening a recovery link confirms the account as well: either kind of mail shows that the
    // user can read the address.
    user.confirmed = true;
    signedIn(user);
    QUrl back(target);
    // With a challenge the redirect carries a code, worth nothing without the matching verifier,
    // which token checks.
    if (!used.challenge.isEmpty()) {
        const QString code = Uuid::v4();
        m_codes[code] = {user.id, used.challenge};
        QUrlQuery query(back);
        query.addQueryItem(QStringLiteral("code"), code);
        back.setQuery(query);
        return seeOther(back);
    }
    // Without a challenge the session itself travels in the fragment, which browsers do not send
    // to the server they are redirected to. The values are already percent-encoded; TolerantMode
    // keeps those sequences, where DecodedMode would encode the "%" again.
    const Json session = issueSession(user.id);
    back.setFragment(formEncode({{QStringLiteral("access_token"), QString::fromStdString(session["access_token"])},
                                 {QStringLiteral("expires_at"), QString::number(session["expires_at"].get<std::int64_t>())},
                                 {QStringLiteral("expires_in"), QString::number(session["expires_in"].get<std::int64_t>())},
                                 {QStringLiteral("refresh_token"), QString::fromStdString(session["refresh_token"])},
                                 {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                 {QStringLiteral("type"), used.type}}),
                     QUrl::TolerantMode);
    return seeOther(back);
}
