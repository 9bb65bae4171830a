#pragma once

#include <QString>

#include <functional>
#include <memory>

class ElementBase;
class ProviderContainer;
class Ref;

struct ProviderOptions {
    QString name;
    // Rebuilt at once when invalidated, even when nothing reads it: for services that must keep
    // running (coordinators, servers) rather than wait for their next reader.
    bool eager = false;

    static ProviderOptions named(const char* name) { return {.name = QString::fromLatin1(name)}; }
};

// Replaces a provider's builder inside one container: the opened preferences store at start, fakes in tests.
class Override {
public:
    Override(const void* target, std::shared_ptr<const void> build) : m_target(target), m_build(std::move(build)) {}
    const void* target() const { return m_target; }
    const std::shared_ptr<const void>& build() const { return m_build; }

private:
    const void* m_target;
    std::shared_ptr<const void> m_build; // the provider's own Build type, type-erased
};

// A named, process-wide declaration of how to build one value. It holds no state: the state lives in
// the element that a container makes for it.
class ProviderBase {
public:
    explicit ProviderBase(ProviderOptions options) : m_options(std::move(options)) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    QString name() const { return m_options.name.isEmpty() ? QStringLiteral("<unnamed provider>") : m_options.name; }
    bool isEager() const { return m_options.eager; }

    virtual std::shared_ptr<ElementBase> createElement(ProviderContainer& container) const = 0;
    // What an invalidation of this provider really invalidates (a notifier provider: its notifier).
    virtual const ProviderBase& invalidationTarget() const { return *this; }

protected:
    ProviderOptions m_options;
};

// A provider whose elements hold a value of type S.
template <class S>
class ProviderOf : public ProviderBase {
public:
    using State = S;
    using ProviderBase::ProviderBase;
};

template <class P, class Arg>
class ProviderFamily;

// The common part of providers made from a build function: the builder, its overrides, family binding.
template <class S, class Result>
class BuildingProvider : public ProviderOf<S> {
public:
    using Build = std::function<Result(Ref&)>;
    using BuildResult = Result;

    BuildingProvider(Build build, ProviderOptions options)
        : ProviderOf<S>(std::move(options)), m_build(std::move(build)) {}

    Override overrideWith(Build build) const { return Override(this, std::make_shared<const Build>(std::move(build))); }

protected:
    // The builder in force in `container`: its own override, else its family's, else the declared one.
    Build resolveBuild(const ProviderContainer& container) const;

private:
    template <class P, class Arg>
    friend class ProviderFamily;

    Build m_build;
    const void* m_familyKey = nullptr;
    std::function<Build(const std::shared_ptr<const void>&)> m_bindFamilyBuild;
};
