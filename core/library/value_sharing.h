#pragma once
// One shared copy of each distinct value that records decode while a
// sharing is current on the decoding thread: the store reads a whole
// library's songs through one, so that the songs of an album hold its album,
// artist and genre texts and its credit lists once between them.
//
// A sharing only collects values; what it handed out lives on in the
// records after it ends. Its index lives in blocks of its own, freed at once
// with it, so that it leaves no holes between the records' values.
// One thread at a time: decoders on several threads each take a sharing of
// their own, so that they neither wait for one another nor count references
// to the same values (a count that every processor writes is slower than
// a few copies of a text).

#include "library/artist.h"
#include "library/contributor.h"
#include "library/item_genre.h"
#include "library/shared_optional.h"

#include <cstddef>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvalind {

// Equal values handed out once, by a hash the caller computes.
template <class T> class SharingPool {
public:
    // The shared copy of a value equal to `value` (`hash` its hash), made
    // by `make` the first time.
    template <class Key, class Make>
    SharedOptional<T> share(const Key& value, std::size_t hash, Make&& make) {
        auto [begin, end] = values_.equal_range(hash);
        for (auto found = begin; found != end; ++found)
            if (*found->second == value) return found->second;
        SharedOptional<T> made(make());
        values_.emplace(hash, made);
        return made;
    }

private:
    struct Identity {
        std::size_t operator()(std::size_t hash) const noexcept { return hash; }
    };
    std::pmr::monotonic_buffer_resource memory_;
    std::pmr::unordered_multimap<std::size_t, SharedOptional<T>, Identity> values_{&memory_};
};

class ValueSharing {
public:
    ValueSharing() = default;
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
    SharingPool<std::string> texts_;
    SharingPool<std::vector<Artist>> artists_;
    SharingPool<std::vector<Contributor>> contributors_;
    SharingPool<std::vector<ItemGenre>> genres_;
};

} // namespace sorvalind
