#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// An error answer of the cloud backend: its status and the backend's error code.
class CloudError : public std::runtime_error {
  public:
    CloudError(int status, const QString& message, QString code = {})
        : std::runtime_error(message.toStdString()), m_status(status), m_code(std::move(code)) {}
    int status() const { return m_status; }
    const QString& code() const { return m_code; }

  private:
    int m_status;
    QString m_code;
};

// A refusal of the cloud authentication (bad credentials, invalid refresh token …).
// Its text is the backend's own message, which the sign-in screen shows.
class CloudAuthError : public CloudError {
  public:
    using CloudError::CloudError;
};

// An error status from a table or function request (including the offline queue's
// made-up 501). The text is short and carries no credentials.
class CloudRequestError : public CloudError {
  public:
    using CloudError::CloudError;
};

namespace CloudErrors {

// What an error answer's body says.
struct ErrorBody {
    // The backend's own message ("msg", "error_description", "message" or "error"), else the
    // start of the body; shortened and without credentials.
    QString message;
    // The first of `codeKey` and `fallbackCodeKey` that holds a text; empty when neither does.
    QString code;
};
// Parses the body once for both.
ErrorBody readErrorBody(int status, const QByteArray& body, const char* codeKey,
                        const char* fallbackCodeKey = nullptr);
// At most `limit` characters of a text meant for logs, with credentials removed.
QString shortForLog(const QString& text, int limit = 300);

} // namespace CloudErrors
