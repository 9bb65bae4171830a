#pragma once

#include <exception>

// The operating system cannot start the program at log-in.
class StartupUnsupportedException : public std::exception {
  public:
    const char* what() const noexcept override {
        return "StartupUnsupportedException: OS version unsupported";
    }
};
