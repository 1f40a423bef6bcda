#pragma once
// How large a library FakeLibrary generates. A plain value.

namespace sorvalind::loopback {

struct FakeLibraryShape {
    int artists = 3;
    int albumsPerArtist = 2;
    int songsPerAlbum = 4;
    int playlists = 2;
    int songsPerPlaylist = 3;
};

} // namespace sorvalind::loopback
