#pragma once

#include "platform/providers/provider_base.h"

#include <map>
#include <memory>

// A family of providers keyed by value: `family(arg)` is the provider for that argument, the same
// object for equal arguments, kept for the whole run. P is Provider<T>, FutureProvider<T> or
// StreamProvider<T>; Arg needs operator<.
//
//     ProviderFamily<FutureProvider<QList<Task>>, DateTime> tasksForDayProvider{
//         [](Ref& ref, const DateTime& day) -> QCoro::Task<QList<Task>> { ... },
//         {.name = "tasksForDayProvider"}};
template <class P, class Arg>
class ProviderFamily {
public:
    using Build = std::function<typename P::BuildResult(Ref&, const Arg&)>;

    ProviderFamily(Build build, ProviderOptions options = {}) : m_build(std::move(build)), m_options(std::move(options)) {}
    ProviderFamily(const ProviderFamily&) = delete;
    ProviderFamily& operator=(const ProviderFamily&) = delete;

    const P& operator()(const Arg& arg) const {
        auto it = m_members.find(arg);
        if (it == m_members.end()) {
            auto member = std::make_unique<P>([build = m_build, arg](Ref& ref) { return build(ref, arg); }, m_options);
            member->m_familyKey = this;
            member->m_bindFamilyBuild = [arg](const std::shared_ptr<const void>& familyBuild) {
                Build build = *static_cast<const Build*>(familyBuild.get());
                return typename P::Build([build, arg](Ref& ref) { return build(ref, arg); });
            };
            it = m_members.emplace(arg, std::move(member)).first;
        }
        return *it->second;
    }

    // Replaces the builder of every member in one container.
    Override overrideWith(Build build) const { return Override(this, std::make_shared<const Build>(std::move(build))); }

private:
    Build m_build;
    ProviderOptions m_options;
    mutable std::map<Arg, std::unique_ptr<P>> m_members;
};
