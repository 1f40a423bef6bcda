#pragma once
// One album of a home row: its cover (156 square), name and artist, one
// line each. A button: a click, Return or Space asks for the album's page,
// and the keyboard's focus shows as a frame round the cover.
//
// GUI thread only.

#include "library/album.h"

#include <QAbstractButton>

namespace sorvalind {

class AppModel;
class ArtworkView;
class ElidedTextLabel;

class HomeAlbumTile final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 156;

    HomeAlbumTile(AppModel& model, const Album& album, bool connected, QWidget* parent = nullptr);

    // Shows the album's current values (the same album, edited or synced).
    void setAlbum(const Album& album);

    const std::string& albumId() const noexcept { return albumId_; }
    ArtworkView* artwork() const noexcept { return artwork_; }
    ElidedTextLabel* nameLabel() const noexcept { return name_; }
    ElidedTextLabel* artistLabel() const noexcept { return artist_; }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string albumId_;
    ArtworkView* artwork_;
    ElidedTextLabel* name_;
    ElidedTextLabel* artist_;
};

} // namespace sorvalind
