#pragma once

#include <QString>

#include <stdexcept>

// A builder that exists only to be overridden; reading it without the override is a programming error.
class UnimplementedError : public std::logic_error {
public:
    explicit UnimplementedError(const QString& message) : std::logic_error(message.toStdString()) {}
};

// A provider that depends on itself, directly or through others.
class ProviderCycleError : public std::logic_error {
public:
    explicit ProviderCycleError(const QString& message) : std::logic_error(message.toStdString()) {}
};

// A ref used after its provider was disposed or rebuilt, or a provider read after its container ended.
// Work in flight that meets it is simply dropped.
class ProviderDisposedError : public std::runtime_error {
public:
    explicit ProviderDisposedError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
