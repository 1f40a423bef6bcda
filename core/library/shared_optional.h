#pragma once
// An optional value that never changes once made, held by reference count:
// a copy shares the value instead of duplicating it, and the whole thing is
// one pointer wide. A library of a hundred thousand songs repeats the same
// artist, album and genre texts and the same credit lists many thousand
// times; held this way (and decoded through a ValueSharing), each distinct
// value is in memory once.
//
// It reads like a `const std::optional<T>` (has_value, *, ->, value,
// value_or, comparisons with values, std::nullopt and std::optional<T>) and
// converts to one where a caller wants that. It is replaced whole, never
// changed in place.
// Any thread: the count is atomic and the value is immutable.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorvalind {

template <class T> class SharedOptional;
template <class T> class SharingPool;

// What a SharedOptional<T> takes and compares with as a plain value: not
// another SharedOptional<T>, an optional or std::nullopt, which have their
// own overloads.
template <class U, class T>
concept PlainValueOf = !std::same_as<std::remove_cvref_t<U>, SharedOptional<T>> &&
                       !std::same_as<std::remove_cvref_t<U>, std::optional<T>> &&
                       !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>;

// A plain value that a T is made from.
template <class U, class T>
concept MadeFrom = PlainValueOf<U, T> && std::constructible_from<T, U&&>;

template <class T> class SharedOptional {
public:
    using value_type = T;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {}
    SharedOptional(const T& value) : block_(make(value)) {}
    SharedOptional(T&& value) : block_(make(std::move(value))) {}
    // Anything T is made from, such as a string literal for a text.
    template <MadeFrom<T> U> SharedOptional(U&& value) : block_(make(std::forward<U>(value))) {}
    SharedOptional(const std::optional<T>& value) : block_(value ? make(*value) : nullptr) {}
    SharedOptional(std::optional<T>&& value) : block_(value ? make(std::move(*value)) : nullptr) {}

    SharedOptional(const SharedOptional& other) noexcept : block_(other.block_) { retain(); }
    SharedOptional(SharedOptional&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedOptional& operator=(const SharedOptional& other) noexcept {
        SharedOptional(other).swap(*this);
        return *this;
    }
    SharedOptional& operator=(SharedOptional&& other) noexcept {
        SharedOptional(std::move(other)).swap(*this);
        return *this;
    }
    // A new value, made from anything T is made from (a braced list too).
    template <MadeFrom<T> U = T> SharedOptional& operator=(U&& value) {
        SharedOptional(T(std::forward<U>(value))).swap(*this);
        return *this;
    }
    ~SharedOptional() { release(); }

    bool has_value() const noexcept { return block_ != nullptr; }
    explicit operator bool() const noexcept { return block_ != nullptr; }
    // Only with a value, as for std::optional.
    const T& operator*() const noexcept { return block_->value; }
    const T* operator->() const noexcept { return &block_->value; }
    // Throws std::bad_optional_access when empty.
    const T& value() const {
        if (!block_) throw std::bad_optional_access();
        return block_->value;
    }
    template <class U> T value_or(U&& fallback) const {
        return block_ ? block_->value : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { SharedOptional().swap(*this); }
    template <class... Arguments> const T& emplace(Arguments&&... arguments) {
        *this = SharedOptional(T(std::forward<Arguments>(arguments)...));
        return block_->value;
    }
    void swap(SharedOptional& other) noexcept { std::swap(block_, other.block_); }

    operator std::optional<T>() const {
        if (!block_) return std::nullopt;
        return block_->value;
    }

    // Whether both share one value (and so are equal) or are both empty.
    bool sharesWith(const SharedOptional& other) const noexcept { return block_ == other.block_; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.block_ == b.block_) return true;
        if (!a.block_ || !b.block_) return false;
        return a.block_->value == b.block_->value;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) noexcept { return !a.block_; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
        if (!a.block_ || !b) return !a.block_ && !b;
        return a.block_->value == *b;
    }
    template <PlainValueOf<T> U> friend bool operator==(const SharedOptional& a, const U& b) {
        return a.block_ && a.block_->value == b;
    }

private:
    // A sharing pool hands out copies whose references it counts in one
    // step when it ends, so that a value met many thousand times costs no
    // write to a count that other processors read too.
    friend class SharingPool<T>;
    SharedOptional lentCopy() const noexcept {
        SharedOptional copy;
        copy.block_ = block_;
        return copy;
    }
    void addReferences(std::size_t count) const noexcept {
        block_->references.fetch_add(count, std::memory_order_acq_rel);
    }
    void removeReferences(std::size_t count) const noexcept {
        block_->references.fetch_sub(count, std::memory_order_acq_rel);
    }

    struct Block {
        template <class... Arguments>
        explicit Block(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...) {}
        std::atomic<std::size_t> references{1};
        const T value;
    };

    template <class... Arguments> static Block* make(Arguments&&... arguments) {
        return std::make_unique<Block>(std::forward<Arguments>(arguments)...).release();
    }
    void retain() const noexcept {
        if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (block_ && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            std::unique_ptr<Block> last(block_);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

} // namespace sorvalind
