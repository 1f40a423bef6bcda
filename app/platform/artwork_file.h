#pragma once
// The cover art of the now-playing song as a file on disk, for the desktop's
// display, which reads art only by URL. The bytes come from the server (the
// core hands them on unchecked), so before anything uses them they are
// limited in size, their declared image dimensions are checked against an
// allocation budget, and they must decode; only then are they written, as
// they came, to a file readable by this user alone in a private folder that
// goes away with this object, or with remove() when the process is about to
// end without destructors. One file at a time: a new picture removes the
// previous one, and its name changes with its content so that displays that
// cache by URL show the new picture.
//
// The folder is made with the first picture, named for this process
// ("sorvalind-artwork-<pid>-XXXXXX" in the temporary folder). A start
// removes the folders that runs which ended without removing theirs (a
// crash) left: only this user's, of a process that no longer exists, holding
// nothing but picture files of ours.
//
// Main thread (it decodes with Qt's image readers). Nothing here throws but
// memory exhaustion; a refused or unwritable picture simply yields no URL.

#include "services/now_playing_center.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace sorvalind {

class ArtworkFile {
public:
    // Larger encoded pictures are refused unread.
    static constexpr qint64 kMaxEncodedBytes = 16 * 1024 * 1024;
    // The decoded picture may need at most this many bytes (32-bit pixels).
    static constexpr qint64 kMaxDecodedBytes = 64 * 1024 * 1024;

    ArtworkFile();
    ArtworkFile(const ArtworkFile&) = delete;
    ArtworkFile& operator=(const ArtworkFile&) = delete;

    // The file URL for these bytes ("" for none or refused bytes). The same
    // bytes object again costs nothing.
    QString update(const ArtworkBytes& bytes);
    // Removes the picture and the folder; a later picture makes a new one.
    void remove();

    // Removes what earlier runs left in `temporary` (see above); the number
    // of folders removed.
    static int removeLeftovers(const QString& temporary);

private:
    void clear();

    std::optional<QTemporaryDir> folder_;
    ArtworkBytes bytes_;
    QString path_;
    QString url_;
};

} // namespace sorvalind
