#pragma once
// The featured-album card at the top of the home page: the selected album
// of the model's featured set with its cover, name, artist and details, the
// "Play Album" and "View Album" actions, page dots and the slideshow
// controls, on a gradient sampled from the cover. Every 8 seconds it moves
// on, unless held (see BannerRotation): the keyboard on any of its controls
// (a ring showing) holds it as the pointer over it does, so that what a key
// presses is the album last read out. Shows nothing while no album is selected.
//
// Covers and colours come from BannerArtwork, sampled on the tint worker.
// With motion allowed, a change of album cross-fades the card over half a
// second and a cover that arrives fades in; with reduced motion both switch
// at once. The name shrinks to three quarters of its size before it is cut
// to two lines. A card too narrow for its rows side by side stacks them and
// grows taller (see BannerLayout), so that nothing of it is cut.
//
// GUI thread only.

#include "library/album.h"
#include "library_window/banner_layout.h"

// Moc cannot read the runtime's concepts; it needs none of these.
#ifndef Q_MOC_RUN
#include "library_window/banner_rotation.h"
#include "model/album_banner_tint.h"
#endif

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace sorvalind {

class AppModel;
class BannerArtwork;
class BannerCover;
class BannerCrossFade;
class ElidedTextLabel;
class Executor;
class ModelAdapter;

// "2001 · 12 songs · 45:10", each part only when the album has it.
QString bannerMetadata(const Album& album);

class HomeAlbumBanner final : public QWidget {
    Q_OBJECT

public:
    // The slideshow's waits run on `executor`, colour sampling on `tintWorker`.
    HomeAlbumBanner(std::shared_ptr<AppModel> model, Executor& executor, Executor& tintWorker,
                    QWidget* parent = nullptr);
    ~HomeAlbumBanner() override;

    const BannerLayout& currentLayout() const noexcept { return layout_; }
    bool rotating() const noexcept;
    // Whether a "Play Album" request is under way.
    bool isPlayingAlbum() const noexcept;
    void setReduceMotion(bool reduce);
    void setActive(bool active);

    ElidedTextLabel* nameLabel() const noexcept { return name_; }
    ElidedTextLabel* artistLabel() const noexcept { return artist_; }
    QLabel* metadataLabel() const noexcept { return metadata_; }
    QPushButton* playButton() const noexcept { return play_; }
    QPushButton* viewButton() const noexcept { return view_; }
    QToolButton* pauseButton() const noexcept { return pause_; }
    QToolButton* nextButton() const noexcept { return next_; }
    QToolButton* previousButton() const noexcept { return previous_; }
    QToolButton* refreshButton() const noexcept { return refresh_; }
    const std::vector<QWidget*>& dots() const noexcept { return dots_; }
    QWidget* cover() const;
    AlbumBannerTint tint() const;
    const BannerArtwork& artwork() const noexcept { return *artwork_; }
    // Whether the card is fading from the album shown before.
    bool isCrossFading() const;
    // The cover as drawn now (null: the placeholder), and its opacity.
    QImage coverImage() const;
    double coverOpacity() const;

    // The card may narrow down to where it stacks its rows, whatever the
    // room its present arrangement needs.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void applyLayout();
    void reserveNameLines();
    void applyColours();
    void rebuildDots();
    void refreshRotation();
    void open();
    void play();
    void artworkChanged();
    void refreshCover(bool fadeIn);
    void startCrossFade();

    std::weak_ptr<AppModel> model_;
    ModelAdapter* adapter_;
    BannerRotation rotation_;
    BannerLayout layout_;
    std::optional<Album> album_;
    std::unique_ptr<BannerArtwork> artwork_;
    QImage shadow_;

    QVBoxLayout* outer_;
    QHBoxLayout* albumRow_;
    QVBoxLayout* textColumn_;
    BannerCover* cover_;
    BannerCrossFade* crossFade_;
    ElidedTextLabel* caption_;
    ElidedTextLabel* name_;
    ElidedTextLabel* artist_;
    QSpacerItem* nameReserve_;
    QLabel* metadata_;
    QWidget* actions_;
    QPushButton* play_;
    QPushButton* view_;
    QVBoxLayout* controls_;
    QHBoxLayout* dotsRow_;
    QHBoxLayout* dotsLayout_;
    QHBoxLayout* slidesRow_;
    QWidget* slides_;
    std::vector<QWidget*> dots_;
    QToolButton* refresh_;
    QToolButton* previous_;
    QToolButton* pause_;
    QToolButton* next_;

    // The colours and slideshow state the controls were last styled for.
    struct ColourState {
        QRgb own = 0;
        QRgb contrast = 0;
        QRgb accent = 0;
        bool paused = false;
        bool operator==(const ColourState&) const = default;
    };
    std::optional<ColourState> applied_;

    bool paused_ = false;
    bool hovering_ = false;
    bool focused_ = false;
    bool reduceMotion_ = false;
    bool playing_ = false;
    bool active_ = true;
    bool shown_ = false;
};

} // namespace sorvalind
