/*
 * Implements ValueSharing's look-ups: a value is sought first in this sharing's own pools without
 * a lock, then, when a Common stands behind it, in the one Common part its hash picks, under that
 * part's lock, and is made only when neither holds it. The calling thread's current sharing is a
 * thread_local pointer that each Scope sets and restores on its end, so scopes nest.
 */
#include "library/value_sharing.h"

namespace sorvalind {
namespace {

thread_local ValueSharing* currentSharing = nullptr;

} // namespace

template <class T, class Key, class Make>
SharedOptional<T> ValueSharing::share(SharingPool<T> Pools::*pool, const Key& value, std::size_t hash,
                                      Make&& make) {
    // This lambda runs only when the own pool has no equal value; whatever it returns, the common
    // copy included, is then held and lent by the own pool, so the next look-up of that value
    // takes no lock.
    return (own_.*pool).share(value, hash, [&]() -> SharedOptional<T> {
        if (!common_) return make();
        // The parts take the hash's high bits: the pools' buckets take its low ones.
        Common::Part& part = common_->parts_[(hash >> 56) % Common::partCount];
        std::lock_guard lock(part.mutex);
        return (part.pools.*pool).share(value, hash, make);
    });
}

// The previous sharing is kept so that the destructor restores it; nested scopes must end in
// reverse order.
ValueSharing::Scope::Scope(ValueSharing& sharing) noexcept : previous_(currentSharing) {
    currentSharing = &sharing;
}

ValueSharing::Scope::~Scope() {
    currentSharing = previous_;
}

ValueSharing* ValueSharing::current() noexcept {
    return currentSharing;
}

SharedOptional<std::string> ValueSharing::text(std::string_view value) {
    // The text is copied into a std::string only when no equal text is held yet; look-ups compare
    // against the view.
    return share(&Pools::texts, value, std::hash<std::string_view>{}(value),
                 [&] { return std::string(value); });
}

SharedOptional<std::vector<Artist>> ValueSharing::list(std::vector<Artist>&& value, std::size_t hash) {
    // The list is compared first and moved out only when it is new; otherwise the caller's vector
    // is left as it was.
    return share(&Pools::artists, value, hash, [&] { return std::move(value); });
}

SharedOptional<std::vector<Contributor>> ValueSharing::list(std::vector<Contributor>&& value,
                                                            std::size_t hash) {
    return share(&Pools::contributors, value, hash, [&] { return std::move(value); });
}

SharedOptional<std::vector<ItemGenre>> ValueSharing::list(std::vector<ItemGenre>&& value, std::size_t hash) {
    return share(&Pools::genres, value, hash, [&] { return std::move(value); });
}

} // namespace sorvalind
