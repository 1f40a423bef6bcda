#pragma once
// The featured banner's covers and colours: for every distinct cover of the
// featured set, in ascending order, the decoded cover from the artwork cache
// and its tint, sampled on a worker; the two land together. A new request
// prunes both maps to its covers and fetches them all again (the cache's
// memory answers repeats); a fetch overtaken by a newer request, or by
// hiding, is dropped when it comes back. Hidden, it keeps nothing.
//
// Covers are scaled for drawing once per (cover, pixel size) and kept while
// the cover is.
//
// GUI thread (the `back` executor) only; only sampling runs on `worker`.

#include "model/album_banner_tint.h"
#include "model/artwork_source.h"

#include "library/album.h"
#include "runtime/executor.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {

class APIClient;

struct BannerArtworkRequest {
    // Distinct cover ids of the featured albums, ascending as text.
    std::vector<std::string> ids;
    bool connected = false;

    friend bool operator==(const BannerArtworkRequest&, const BannerArtworkRequest&) = default;
};

BannerArtworkRequest bannerArtworkRequest(const std::vector<Album>& albums, bool connected);

class BannerArtwork {
public:
    using ClientProvider = std::function<std::shared_ptr<APIClient>()>;

    // `changed` runs after every cover and colour that lands.
    BannerArtwork(ArtworkSource& source, ClientProvider client, Executor& worker, Executor& back,
                  std::function<void()> changed);
    ~BannerArtwork();
    BannerArtwork(const BannerArtwork&) = delete;
    BannerArtwork& operator=(const BannerArtwork&) = delete;

    // Fetches again when the request changed while shown.
    void setRequest(BannerArtworkRequest request);
    void show();
    // Stops the fetch and empties every map.
    void hide();

    DecodedImagePointer image(const std::string& id) const;
    std::optional<AlbumBannerTint> tint(const std::string& id) const;
    // The cover fitted into a square of `side` points at `ratio` device
    // pixels a point; null without a cover.
    QImage scaled(const std::string& id, int side, qreal ratio);

    std::size_t imageCount() const noexcept { return images_.size(); }
    std::size_t tintCount() const noexcept { return tints_.size(); }
    std::size_t scaledCount() const noexcept { return scaled_.size(); }
    // How many times a cover was scaled since construction.
    std::size_t scalings() const noexcept { return scalings_; }
    bool isFetching() const noexcept { return fetching_; }

private:
    void start();
    void fetch(std::size_t next);
    void prune();

    ArtworkSource& source_;
    ClientProvider client_;
    Executor& worker_;
    Executor& back_;
    std::function<void()> changed_;
    BannerArtworkRequest request_;
    bool shown_ = false;
    bool fetching_ = false;
    std::optional<BannerArtworkRequest> fetched_;
    std::map<std::string, DecodedImagePointer> images_;
    std::map<std::string, AlbumBannerTint> tints_;
    std::map<std::pair<std::string, int>, QImage> scaled_;
    std::size_t scalings_ = 0;
    // Bumped by every new fetch and by hiding: a reply of another number is
    // dropped.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

} // namespace sorvalind
