#pragma once

#include <QString>

#include <exception>

// An error whose text for the user is not its text for the log: what() names the class and the kind
// for the log and crash reports, the user reads only the message.
class UserFacingError {
  public:
    virtual ~UserFacingError() = default;
    virtual QString userMessage() const = 0;
};

// The text a screen shows for an error: a user-facing error's message, else the error's own text.
QString userErrorText(std::exception_ptr error);
