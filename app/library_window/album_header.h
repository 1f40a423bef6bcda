#pragma once
// The album page's header: the cover, the title, the artist credits, a
// summary line (year, song count, duration), the favourite and rating
// controls, "Play" and the "Download" menu, on the page's own background.
// Its song count, Play and Download work on the songs the model loaded for
// the current page, and only while those belong to the current route: until
// then they see an empty list.
//
// On a narrow page the cover shrinks before the text column is cut, and a
// long title wraps.
//
// GUI thread only.

#include "model/app_model.h"

#include "library/album.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QToolButton;

namespace sorvalind {

class ArtistLinks;
class ArtworkView;
class FavoriteButton;
class StarRatingControl;

// Year, "<n> songs" and the duration, present ones joined by " · ".
QString albumSummaryText(const Album& album, std::size_t songCount);
// The album artists, else the artists, else the legacy credits.
std::vector<Artist> albumCredits(const AppModel& model, const Album& album);
// The model's songs while they were loaded for the current route, else none.
AppModel::SongList currentRouteSongs(const AppModel& model);

class AlbumHeader final : public QWidget {
    Q_OBJECT

public:
    explicit AlbumHeader(std::shared_ptr<AppModel> model, QWidget* parent = nullptr);

    void setAlbum(const Album& album);
    // Re-reads the songs of the current route and the connection.
    void refreshSongs();
    void refreshConnection();

    void play();
    void download(DownloadQuality quality);

    const Album& album() const noexcept { return album_; }
    const AppModel::SongList& songs() const noexcept { return songs_; }
    QLabel& titleLabel() const noexcept { return *title_; }
    QLabel& summaryLabel() const noexcept { return *summary_; }
    ArtistLinks& credits() const noexcept { return *credits_; }
    QPushButton& playButton() const noexcept { return *play_; }
    QToolButton& downloadButton() const noexcept { return *download_; }

    QSize minimumSizeHint() const override;
    const ArtworkView& cover() const noexcept { return *artwork_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshText();
    void fitCover();

    std::shared_ptr<AppModel> model_;
    Album album_;
    AppModel::SongList songs_;

    ArtworkView* artwork_;
    QVBoxLayout* textColumn_;
    QLabel* title_;
    ArtistLinks* credits_;
    QLabel* summary_;
    FavoriteButton* favorite_;
    StarRatingControl* rating_;
    QPushButton* play_;
    QToolButton* download_;
};

} // namespace sorvalind
