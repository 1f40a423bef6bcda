#include "library/value_sharing.h"

namespace sorvalind {
namespace {

thread_local ValueSharing* currentSharing = nullptr;

template <class T>
SharedOptional<std::vector<T>> shareList(SharingPool<std::vector<T>>& pool, std::vector<T>&& value,
                                         std::size_t hash) {
    return pool.share(value, hash, [&] { return std::move(value); });
}

} // namespace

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
    return texts_.share(value, std::hash<std::string_view>{}(value), [&] { return std::string(value); });
}

SharedOptional<std::vector<Artist>> ValueSharing::list(std::vector<Artist>&& value, std::size_t hash) {
    return shareList(artists_, std::move(value), hash);
}

SharedOptional<std::vector<Contributor>> ValueSharing::list(std::vector<Contributor>&& value,
                                                            std::size_t hash) {
    return shareList(contributors_, std::move(value), hash);
}

SharedOptional<std::vector<ItemGenre>> ValueSharing::list(std::vector<ItemGenre>&& value, std::size_t hash) {
    return shareList(genres_, std::move(value), hash);
}

} // namespace sorvalind
