/*
 * Feeds a stream into the provider graph: each build listens to the stream its builder returns and
 * turns events and errors into states of the element, until that build is disposed.
 */
#pragma once

#include "platform/async/stream.h"
#include "platform/providers/async_element.h"

// A stream provider: the latest value of a stream as an AsyncValue. Rebuilding subscribes to the new
// stream and keeps the previous value while it waits for the first event.
template <class T>
class StreamProvider : public BuildingProvider<AsyncValue<T>, Stream<T>> {
public:
    using Build = typename BuildingProvider<AsyncValue<T>, Stream<T>>::Build;

    StreamProvider(Build build, ProviderOptions options = {})
        : BuildingProvider<AsyncValue<T>, Stream<T>>(std::move(build), std::move(options)) {}

    std::shared_ptr<ElementBase> createElement(ProviderContainer& container) const override {
        // The builder is chosen once per element: this provider's own override first, then its
        // family's, then its default.
        return std::make_shared<Element>(container, *this, this->resolveBuild(container));
    }

private:
    class Element : public AsyncElement<T, Stream<T>> {
    public:
        using AsyncElement<T, Stream<T>>::AsyncElement;

    protected:
        void performBuild(Ref& ref) override {
            this->startLoading();
            Stream<T> stream = this->m_build(ref);
            auto weak = this->weak_from_this();
            // Stamps the callbacks with their build: an event stamped 3 is dropped once the
            // element is at generation 4, dirty or disposed.
            const auto generation = this->generation();
            auto subscription = std::make_shared<Subscription>(stream.listen(
                [weak, generation](const T& value) {
                    // A value accepted while the build still runs just becomes the built state;
                    // afterBuild() then notifies listeners.
                    ElementOf<AsyncValue<T>>::deliver(weak, generation, AsyncValue<T>::data(value));
                },
                [weak, generation](std::exception_ptr error) {
                    // failed() needs the element itself, so deliver()'s check is repeated here.
                    if (auto element = weak.lock(); element && element->accepts(generation)) {
                        auto& self = static_cast<Element&>(*element);
                        self.setState(self.failed(error));
                    }
                }));
            ref.onDispose([subscription] { subscription->cancel(); });
        }
    };
};
