#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace sorvalind {

// An order-free digest of a set of identifiers: two sums of independent
// mixes of each identifier's hash. Equal digests over equally many distinct
// identifiers mean the same set, but for a vanishing chance.
class IDSetDigest {
public:
    void add(std::string_view id) noexcept {
        const std::uint64_t hash = std::hash<std::string_view>{}(id);
        sum_ += hash;
        mixed_ += mix(hash);
        ++count_;
    }

    friend bool operator==(const IDSetDigest&, const IDSetDigest&) = default;

private:
    // splitmix64's finaliser: unrelated to the plain sum, even for hashes
    // that differ in a few bits.
    static std::uint64_t mix(std::uint64_t value) noexcept {
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
        value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
        return value ^ (value >> 31);
    }

    std::uint64_t sum_ = 0;
    std::uint64_t mixed_ = 0;
    std::size_t count_ = 0;
};

} // namespace sorvalind
