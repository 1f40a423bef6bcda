#pragma once
// One shared copy of each distinct value that records decode while a
// sharing is current on the decoding thread: the store reads a whole
// library's songs through one, so that the songs of an album hold its album,
// artist and genre texts and its credit lists once between them.
//
// A sharing only collects values; what it handed out lives on in the
// records after it ends. Its index lives in blocks of its own, freed at once
// with it, so that it leaves no holes between the records' values.
// One thread at a time, but for a common sharing behind several threads'
// own ones.

#include "library/artist.h"
#include "library/contributor.h"
#include "library/item_genre.h"
#include "library/shared_optional.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvalind {

// Equal values handed out once, by a hash the caller computes.
//
// Handing out a value writes no reference count: a pool takes a large loan
// of references on each value it holds and counts the copies it lent, and
// when it ends it gives back what it did not lend. A lent copy that is
// dropped while the pool lives takes one from the loan, so no value ever
// goes early, and once the pool is gone every count is exact.
template <class T> class SharingPool {
public:
    SharingPool() = default;
    SharingPool(const SharingPool&) = delete;
    SharingPool& operator=(const SharingPool&) = delete;
    ~SharingPool() {
        for (auto& [hash, entry] : values_)
            entry.value.removeReferences(loan - entry.lent);
    }

    // The shared copy of a value equal to `value` (`hash` its hash), made
    // by `make` the first time (a T, or a SharedOptional<T> of someone
    // else's).
    template <class Key, class Make>
    SharedOptional<T> share(const Key& value, std::size_t hash, Make&& make) {
        auto [begin, end] = values_.equal_range(hash);
        for (auto found = begin; found != end; ++found)
            if (*found->second.value == value) return lend(found->second);
        Entry entry{SharedOptional<T>(make()), 0};
        entry.value.addReferences(loan);
        return lend(values_.emplace(hash, std::move(entry))->second);
    }

private:
    // More references than copies will ever be dropped while a pool lives.
    static constexpr std::size_t loan = std::size_t{1} << 40;
    struct Entry {
        SharedOptional<T> value;
        std::size_t lent = 0;
    };
    static SharedOptional<T> lend(Entry& entry) noexcept {
        ++entry.lent;
        return entry.value.lentCopy();
    }
    struct Identity {
        std::size_t operator()(std::size_t hash) const noexcept { return hash; }
    };
    std::pmr::monotonic_buffer_resource memory_;
    std::pmr::unordered_multimap<std::size_t, Entry, Identity> values_{&memory_};
};

class ValueSharing {
    struct Pools {
        SharingPool<std::string> texts;
        SharingPool<std::vector<Artist>> artists;
        SharingPool<std::vector<Contributor>> contributors;
        SharingPool<std::vector<ItemGenre>> genres;
    };

public:
    // The values of several threads that decode one read, each thread
    // through a sharing of its own in front of them. Any thread.
    class Common {
    public:
        Common() = default;
        Common(const Common&) = delete;
        Common& operator=(const Common&) = delete;

    private:
        friend class ValueSharing;
        // In parts by hash, each under its own lock, so that threads that
        // meet new values at once seldom wait for one another.
        struct Part {
            std::mutex mutex;
            Pools pools;
        };
        static constexpr std::size_t partCount = 16;
        std::array<Part, partCount> parts_;
    };

    ValueSharing() = default;
    // A sharing for one of the threads behind `common`: a value it has not
    // met yet comes from `common`, so that every thread hands out the same
    // copy, while the values it has met cost no lock.
    explicit ValueSharing(Common& common) noexcept : common_(&common) {}
    ValueSharing(const ValueSharing&) = delete;
    ValueSharing& operator=(const ValueSharing&) = delete;

    // Makes `sharing` the calling thread's current sharing while it lives.
    class Scope {
    public:
        explicit Scope(ValueSharing& sharing) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ValueSharing* previous_;
    };
    // The calling thread's current sharing, or none.
    static ValueSharing* current() noexcept;

    SharedOptional<std::string> text(std::string_view value);
    // `hash` is the list's hash as the records' coding computes it.
    SharedOptional<std::vector<Artist>> list(std::vector<Artist>&& value, std::size_t hash);
    SharedOptional<std::vector<Contributor>> list(std::vector<Contributor>&& value, std::size_t hash);
    SharedOptional<std::vector<ItemGenre>> list(std::vector<ItemGenre>&& value, std::size_t hash);

private:
    // The shared copy of `value`: this sharing's own, else the common one,
    // else one made by `make`.
    template <class T, class Key, class Make>
    SharedOptional<T> share(SharingPool<T> Pools::*pool, const Key& value, std::size_t hash, Make&& make);

    Common* common_ = nullptr;
    Pools own_;
};

} // namespace sorvalind
