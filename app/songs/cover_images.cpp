/*
 * Serves cover pictures from its own map first, then from the artwork cache's memory, then by one
 * request per identifier. requested_ keeps repeated paints from asking twice. life_ lets a late
 * answer find out that this object is gone.
 */
#include "songs/cover_images.h"

#include "model/app_model.h"
#include "platform/qt_image_decoder.h"

namespace sorvalind {

CoverImages::CoverImages(AppModel* model, std::function<void()> arrived,
                         std::function<bool(const std::string&)> wanted)
    : model_(model), arrived_(std::move(arrived)), wanted_(std::move(wanted)) {}

QImage CoverImages::image(const std::string& id) {
    if (const auto found = images_.find(id); found != images_.end()) return found->second;
    if (!model_) return {};
    if (DecodedImagePointer cached = model_->artwork().cachedImage(id)) {
        QImage image = qImageOf(cached);
        images_[id] = image;
        return image;
    }
    // insert().second is false when the identifier was already asked, so only the first paint
    // sends a request.
    if (requested_.insert(id).second) {
        std::shared_ptr<APIClient> client = model_->isOffline().value() ? nullptr : model_->api();
        model_->artwork().image(id, std::move(client),
                                [this, id, life = std::weak_ptr<int>(life_)](DecodedImagePointer image) {
                                    // The weak copy of life_ expires with this object, so a later
                                    // answer touches nothing. A null image leaves the identifier
                                    // in requested_ until retryMissing().
                                    if (life.expired() || !image) return;
                                    if (wanted_ && !wanted_(id)) {
                                        // Erasing lets the next paint of the row ask again.
                                        requested_.erase(id);
                                        return;
                                    }
                                    images_[id] = qImageOf(image);
                                    if (arrived_) arrived_();
                                });
    }
    return {};
}

void CoverImages::retryMissing() {
    // Drops only identifiers without a picture, so those are requested again on their next paint.
    std::erase_if(requested_, [&](const std::string& id) { return !images_.contains(id); });
}

} // namespace sorvalind
