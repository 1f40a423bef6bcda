#pragma once
// An optional number in less room than std::optional gives it. A song
// carries a dozen optional numbers; as std::optional each takes twice the
// number's width, which at a hundred thousand songs is megabytes of flags
// and padding.
//
// A double is absent as a NaN with a payload of its own, so it takes eight
// bytes: no server sends a NaN, and one given is kept as the plain quiet NaN.
// An integer keeps its whole 64-bit range, -2^63 included, and its flag
// beside it in nine bytes, unaligned.
//
// It reads like a `std::optional<T>` (has_value, *, value, value_or, reset,
// comparisons with values, std::nullopt and std::optional<T>, ordering) and
// converts to one where a caller wants that; the value is read as a copy.
// Any thread: a plain value.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace sorvalind {

namespace packed_optional {

template <class T> class Storage;

template <> class Storage<double> {
public:
    constexpr bool present() const noexcept { return std::bit_cast<std::uint64_t>(value_) != absentBits; }
    constexpr double get() const noexcept { return value_; }
    constexpr void set(double value) noexcept {
        value_ = std::bit_cast<std::uint64_t>(value) == absentBits ? std::numeric_limits<double>::quiet_NaN()
                                                                   : value;
    }
    constexpr void clear() noexcept { value_ = std::bit_cast<double>(absentBits); }

private:
    static constexpr std::uint64_t absentBits = 0x7ff8'5a5a'0000'0001;
    double value_ = std::bit_cast<double>(absentBits);
};

// Packed: the flag takes one byte beside the value, not eight of padding.
// The value is only ever read and written whole, by copy.
template <> class [[gnu::packed]] Storage<std::int64_t> {
public:
    constexpr bool present() const noexcept { return present_; }
    constexpr std::int64_t get() const noexcept { return value_; }
    constexpr void set(std::int64_t value) noexcept {
        value_ = value;
        present_ = true;
    }
    constexpr void clear() noexcept {
        value_ = 0;
        present_ = false;
    }

private:
    std::int64_t value_ = 0;
    bool present_ = false;
};

} // namespace packed_optional

template <class T>
concept PackedNumber = std::same_as<T, std::int64_t> || std::same_as<T, double>;

// Other number types a value converts from, such as an int literal.
template <class U, class T>
concept OtherNumber = std::is_arithmetic_v<U> && !std::same_as<U, T> && !std::same_as<U, bool>;

template <PackedNumber T> class PackedOptional {
public:
    using value_type = T;

    constexpr PackedOptional() noexcept = default;
    constexpr PackedOptional(std::nullopt_t) noexcept {}
    constexpr PackedOptional(T value) noexcept { storage_.set(value); }
    template <OtherNumber<T> U> constexpr PackedOptional(U value) noexcept {
        storage_.set(static_cast<T>(value));
    }
    constexpr PackedOptional(const std::optional<T>& value) noexcept {
        if (value) storage_.set(*value);
    }
    template <OtherNumber<T> U> constexpr PackedOptional(const std::optional<U>& value) noexcept {
        if (value) storage_.set(static_cast<T>(*value));
    }

    constexpr bool has_value() const noexcept { return storage_.present(); }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Only with a value, as for std::optional.
    constexpr T operator*() const noexcept { return storage_.get(); }
    // Throws std::bad_optional_access when empty.
    constexpr T value() const {
        if (!has_value()) throw std::bad_optional_access();
        return storage_.get();
    }
    template <class U> constexpr T value_or(U&& fallback) const {
        return has_value() ? storage_.get() : static_cast<T>(fallback);
    }
    constexpr void reset() noexcept { storage_.clear(); }
    constexpr T emplace(T value) noexcept {
        storage_.set(value);
        return storage_.get();
    }

    constexpr operator std::optional<T>() const noexcept {
        if (!has_value()) return std::nullopt;
        return storage_.get();
    }

    friend constexpr bool operator==(const PackedOptional& a, const PackedOptional& b) noexcept {
        if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
        return *a == *b;
    }
    friend constexpr bool operator==(const PackedOptional& a, std::nullopt_t) noexcept {
        return !a.has_value();
    }
    friend constexpr bool operator==(const PackedOptional& a, const std::optional<T>& b) noexcept {
        return a == PackedOptional(b);
    }
    template <class U>
    requires std::is_arithmetic_v<U>
    friend constexpr bool operator==(const PackedOptional& a, const U& b) noexcept {
        return a.has_value() && *a == b;
    }
    // As std::optional orders: absent before any value.
    friend constexpr auto operator<=>(const PackedOptional& a, const PackedOptional& b) noexcept {
        using Order = std::compare_three_way_result_t<T>;
        if (!a.has_value() || !b.has_value()) return Order(a.has_value() <=> b.has_value());
        return Order(*a <=> *b);
    }

private:
    packed_optional::Storage<T> storage_;
};

} // namespace sorvalind
