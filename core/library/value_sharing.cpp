#include "library/value_sharing.h"

namespace sorvalind {
namespace {

thread_local ValueSharing* currentSharing = nullptr;

} // namespace

template <class T>
SharedOptional<T> ValueSharing::fromCommon(SharingPool<T> ValueSharing::*pool, T&& value, std::size_t hash) {
    return (this->*pool).share(value, hash, [&] {
        if (!common_) return SharedOptional<T>(std::move(value));
        std::lock_guard lock(common_->mutex_);
        return (common_->*pool).share(value, hash, [&] { return std::move(value); });
    });
}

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
    const std::size_t hash = std::hash<std::string_view>{}(value);
    return texts_.share(value, hash, [&] {
        if (!common_) return SharedOptional<std::string>(std::string(value));
        std::lock_guard lock(common_->mutex_);
        return common_->texts_.share(value, hash, [&] { return std::string(value); });
    });
}

SharedOptional<std::vector<Artist>> ValueSharing::list(std::vector<Artist>&& value, std::size_t hash) {
    return fromCommon(&ValueSharing::artists_, std::move(value), hash);
}

SharedOptional<std::vector<Contributor>> ValueSharing::list(std::vector<Contributor>&& value,
                                                            std::size_t hash) {
    return fromCommon(&ValueSharing::contributors_, std::move(value), hash);
}

SharedOptional<std::vector<ItemGenre>> ValueSharing::list(std::vector<ItemGenre>&& value, std::size_t hash) {
    return fromCommon(&ValueSharing::genres_, std::move(value), hash);
}

} // namespace sorvalind
