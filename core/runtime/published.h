#pragma once
// A value that observers follow: subscribe() delivers the current value at
// once and then every new one. For equality-comparable T, set() with an equal
// value does nothing; for other T every set() is delivered. If an observer
// sets a newer value during a delivery, the rest of that delivery is dropped
// (the newer one reaches everyone), so each observer's last value is the
// current one. The value passed to a callback is valid during the call only.
//
// Main actor only (or, in general, one executor): it takes no locks.
// Observers' exceptions propagate out of set()/subscribe(). Subscribing is
// const so an owner can hand out `const Published<T>&` to observers.

#include "runtime/subscription.h"

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace sorvalind {

template <class T> class Published {
public:
    explicit Published(T initial = T()) : state_(std::make_shared<State>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const noexcept { return state_->value; }

    void set(T value) {
        if (holds(value)) return;
        (void)replace(value); // the old value is freed after the delivery
    }

    // set() that hands back the value it replaced, so that a large one can
    // be freed on another thread; an equal value comes back as it was given.
    T exchange(T value) {
        if (holds(value)) return value;
        return replace(value);
    }
    // exchange() of a value that may compare equal but holds its data
    // elsewhere: the observers still get it, so that they let go of the old
    // storage.
    T exchangeStorage(T value) { return replace(value); }

    Subscription subscribe(std::function<void(const T&)> callback) const {
        auto first = callback;
        auto subscription = state_->observers->add(std::move(callback));
        auto state = state_;
        first(state->value);
        return subscription;
    }

private:
    bool holds(const T& value) const {
        if constexpr (std::equality_comparable<T>)
            return state_->value == value;
        else
            return false;
    }
    // Takes `value` by reference: GCC 12 warns that a disengaged optional
    // moved into a parameter "may be used uninitialized" when set() forwards
    // its own parameter by value.
    T replace(T& value) {
        auto state = state_; // the owner may go away during the delivery
        T replaced = std::exchange(state->value, std::move(value));
        auto generation = ++state->generation;
        state->observers->deliver(state->value, [&] { return state->generation != generation; });
        return replaced;
    }

    struct State {
        explicit State(T v) : value(std::move(v)) {}
        T value;
        std::uint64_t generation = 0;
        std::shared_ptr<detail::ObserverList<T>> observers = std::make_shared<detail::ObserverList<T>>();
    };
    std::shared_ptr<State> state_;
};

} // namespace sorvalind
