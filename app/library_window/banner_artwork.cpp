/*
 * Drives the banner's cover fetch as a chain: start snapshots the request and bumps the shared
 * generation, then fetch asks the artwork source for one id at a time, sends each decoded cover to
 * the worker for tint sampling, and back on the back executor stores image and tint together
 * before moving to the next id. Hide and destruction also bump the generation, so every pending
 * callback finds it stale and returns.
 */
#include "library_window/banner_artwork.h"

#include "platform/qt_image_decoder.h"
#include "runtime/async_call.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace sorvalind {

// A set drops duplicate cover ids and yields them ascending, e.g. covers b, a, b give ids {a, b};
// albums without a cover add nothing.
BannerArtworkRequest bannerArtworkRequest(const std::vector<Album>& albums, bool connected) {
    std::set<std::string> ids;
    for (const Album& album : albums)
        if (album.coverArt) ids.insert(*album.coverArt);
    return {std::vector<std::string>(ids.begin(), ids.end()), connected};
}

BannerArtwork::BannerArtwork(ArtworkSource& source, ClientProvider client, Executor& worker, Executor& back,
                             std::function<void()> changed)
    : source_(source), client_(std::move(client)), worker_(worker), back_(back),
      changed_(std::move(changed)) {}

// After this, a queued callback either cannot lock the generation or finds another number, so it
// returns before touching this object.
BannerArtwork::~BannerArtwork() {
    ++*generation_;
}

void BannerArtwork::setRequest(BannerArtworkRequest request) {
    request_ = std::move(request);
    prune();
    // The whole request is compared, connected flag included, so a change of connectivity alone
    // refetches every cover.
    if (shown_ && fetched_ != request_) start();
}

void BannerArtwork::show() {
    if (shown_) return;
    shown_ = true;
    start();
}

void BannerArtwork::hide() {
    shown_ = false;
    fetching_ = false;
    fetched_.reset();
    ++*generation_;
    images_.clear();
    tints_.clear();
    scaled_.clear();
}

DecodedImagePointer BannerArtwork::image(const std::string& id) const {
    const auto found = images_.find(id);
    return found == images_.end() ? nullptr : found->second;
}

std::optional<AlbumBannerTint> BannerArtwork::tint(const std::string& id) const {
    const auto found = tints_.find(id);
    return found == tints_.end() ? std::nullopt : std::optional<AlbumBannerTint>(found->second);
}

QImage BannerArtwork::scaled(const std::string& id, int side, qreal ratio) {
    // For example, side 184 at ratio 1.5 gives 276 pixels, which is the size half of the cache
    // key.
    const int pixels = int(std::lround(side * ratio));
    const auto key = std::make_pair(id, pixels);
    if (const auto found = scaled_.find(key); found != scaled_.end()) return found->second;
    const QImage source = qImageOf(image(id));
    if (source.isNull() || pixels <= 0) return {};
    ++scalings_;
    QImage fitted = source.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    scaled_.emplace(key, fitted);
    return fitted;
}

void BannerArtwork::prune() {
    const std::set<std::string> kept(request_.ids.begin(), request_.ids.end());
    std::erase_if(images_, [&](const auto& entry) { return !kept.contains(entry.first); });
    std::erase_if(tints_, [&](const auto& entry) { return !kept.contains(entry.first); });
    // Scaled copies are keyed by (id, pixels), so they are pruned by the id half of the key.
    std::erase_if(scaled_, [&](const auto& entry) { return !kept.contains(entry.first.first); });
}

void BannerArtwork::start() {
    ++*generation_;
    fetched_ = request_;
    fetching_ = true;
    fetch(0);
}

void BannerArtwork::fetch(std::size_t next) {
    // Past the last id the chain ends; an empty request ends here at once, with fetching_ false.
    if (next >= fetched_->ids.size()) {
        fetching_ = false;
        return;
    }
    const std::uint64_t generation = *generation_;
    const std::string id = fetched_->ids[next];
    // The generation is held weakly, so the check fails both when this object is gone and when a
    // newer start or hide bumped the number.
    const auto current = [weak = std::weak_ptr<std::uint64_t>(generation_), generation] {
        const auto shared = weak.lock();
        return shared && *shared == generation;
    };
    source_.image(id, client_(), [this, current, id, next](DecodedImagePointer image) {
        if (!current()) return;
        // A missing cover is skipped, and the chain goes on with the next id.
        if (!image) return fetch(next + 1);
        runOn(
            worker_, back_, [image] { return AlbumBannerTint::sample(*image); },
            [this, current, id, next, image](Outcome<AlbumBannerTint> tint) {
                if (!current()) return;
                // A failed sample stores neither image nor tint, so the two maps keep the same
                // ids.
                if (tint.hasValue()) {
                    images_[id] = image;
                    tints_[id] = tint.get();
                    if (changed_) changed_();
                }
                fetch(next + 1);
            });
    });
}

} // namespace sorvalind
