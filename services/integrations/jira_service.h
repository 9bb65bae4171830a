#pragma once

#include "services/integrations/import_service.h"

// Jira Cloud: the unresolved issues assigned to the user on the user's own site, read with the
// account's e-mail and an API token.
class JiraService final : public ImportService {
  public:
    JiraService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                std::shared_ptr<HttpClient> http = {});

    // Without a site address there is nothing to check: false.
    QCoro::Task<bool> connect(QString email, QString token) override;
    // Checks the credentials on the site; stores the site (one trailing "/" removed), the e-mail,
    // the token and the user's display name. An empty site gives false without a request; a site
    // that is no https address (the credentials would travel in the clear) is refused before
    // anything is sent.
    QCoro::Task<bool> connect(QString email, QString token, QString siteUrl);
    // Page after page until the answer's total is reached or a page is empty.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

    // `site` without one trailing "/".
    static QString stripTrailingSlash(const QString& site);
    // Whether credentials may go to `site`: an https address with a host and nothing after its
    // path, or an http one on this machine's loopback interface, where nothing leaves the machine.
    static bool isSafeSite(const QString& site);

  private:
    QCoro::Task<HttpResponse> get(QUrl url, QString email, QString token);
    TaskImportException unsafeSite() const;
};
