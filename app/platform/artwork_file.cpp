/*
 * Turns cover bytes from the server into a local file URL for the desktop's display. checkedFormat
 * vets the bytes' size, header dimensions and decodability before anything is written. update
 * keeps at most one picture file, named by its SHA-256 and format, in a per-process temporary
 * folder that is made on first use. clear deletes that file, and remove also drops the folder. The
 * constructor first sweeps away folders whose processes have ended.
 */
#include "platform/artwork_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace sorvalind {
namespace {

// Whether the bytes are a picture we are willing to show: small enough,
// dimensions within the budget, and decodable. The format's name on success.
QByteArray checkedFormat(const ArtworkBytes& bytes) {
    // Null, empty or oversized bytes (more than 16 MiB) are refused before any image reader looks
    // at them.
    if (!bytes || bytes->empty() || static_cast<qint64>(bytes->size()) > ArtworkFile::kMaxEncodedBytes)
        return {};
    // fromRawData wraps the bytes without copying, so `data` must not outlive `bytes`; it is only
    // read within this call.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead is false when no installed image plugin recognizes the data.
    if (!reader.canRead()) return {};
    const QByteArray format = reader.format();
    // The header's dimensions, read before any pixel memory is taken.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    // The product is taken in 64 bits, so a 30000 × 30000 header (3.6e9 bytes) is refused instead
    // of overflowing an int; 4096 × 4096 × 4 is exactly 64 MiB and passes.
    if (static_cast<qint64>(size.width()) * size.height() * 4 > ArtworkFile::kMaxDecodedBytes) return {};
    // A full decode proves the data past the header; the decoded image itself is thrown away.
    if (reader.read().isNull()) return {};
    return format;
}

} // namespace

ArtworkFile::ArtworkFile() {
    // Runs before this object has a folder of its own, and removeLeftovers skips this process's
    // pid anyway.
    removeLeftovers(QDir::tempPath());
}

int ArtworkFile::removeLeftovers(const QString& temporary) {
    // Group 1 is the pid; picture names are a 64-digit lowercase hex SHA-256 plus an extension, as
    // update writes them.
    static const QRegularExpression folderName(QStringLiteral("^sorvalind-artwork-([0-9]+)-[A-Za-z0-9]+$"));
    static const QRegularExpression pictureName(QStringLiteral("^[0-9a-f]{64}\\.[a-z0-9]+$"));
    int removed = 0;
    const QFileInfoList folders =
        QDir(temporary).entryInfoList({QStringLiteral("sorvalind-artwork-*")}, QDir::Dirs | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        const QRegularExpressionMatch match = folderName.match(folder.fileName());
        // Only folders owned by this user are considered.
        if (!match.hasMatch() || folder.ownerId() != ::getuid()) continue;
        bool number = false;
        const qint64 pid = match.captured(1).toLongLong(&number);
        // The pid must parse, be positive, fit pid_t and not be this process;
        // "sorvalind-artwork-0-ab" is skipped.
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()) continue;
        // A process by that number still runs (perhaps another start): its folder.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        QDir dir(folder.absoluteFilePath());
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // A subfolder, symlink, hidden stray or unmatched name keeps the whole folder. An empty
        // folder passes, since all_of over nothing is true.
        const bool ours = std::all_of(entries.begin(), entries.end(), [](const QFileInfo& entry) {
            return entry.isFile() && !entry.isSymLink() && pictureName.match(entry.fileName()).hasMatch();
        });
        if (!ours) continue;
        for (const QFileInfo& entry : entries)
            QFile::remove(entry.absoluteFilePath());
        // Counted only when rmdir succeeds, so a file that could not be deleted leaves the folder
        // uncounted.
        if (dir.rmdir(dir.absolutePath())) ++removed;
    }
    return removed;
}

void ArtworkFile::remove() {
    // The file goes first. Resetting the QTemporaryDir then removes the folder, and the next
    // update makes a new one.
    clear();
    folder_.reset();
}

QString ArtworkFile::update(const ArtworkBytes& bytes) {
    // Compares shared pointers, not contents: the same object returns the last URL, while equal
    // bytes in another object are checked and written again.
    if (bytes == bytes_) return url_;
    clear();
    // Kept even if refused below, so the same refused object is not checked twice.
    bytes_ = bytes;
    const QByteArray format = checkedFormat(bytes);
    if (format.isEmpty()) return url_;
    if (!folder_ || !folder_->isValid())
        folder_.emplace(QDir::tempPath() + QStringLiteral("/sorvalind-artwork-%1-XXXXXX").arg(::getpid()));
    // A folder that cannot be made leaves url_ empty, as clear set it.
    if (!folder_->isValid()) return url_;

    QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    // The name follows the content, so a new picture gets a new URL, e.g. "<hash>.png".
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()) +
        QLatin1Char('.') + QString::fromLatin1(format);
    const QString path = folder_->filePath(name);
    QFile file(path);
    // Owner read and write only.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return url_;
    // A short write or failed flush deletes the file and leaves path_ and url_ empty.
    if (file.write(data) != data.size() || !file.flush()) {
        file.remove();
        return url_;
    }
    file.close();
    // path_ is set only after a complete write, so clear never deletes a file this object did not
    // finish.
    path_ = path;
    url_ = QUrl::fromLocalFile(path).toString();
    return url_;
}

void ArtworkFile::clear() {
    if (!path_.isEmpty()) QFile::remove(path_);
    bytes_.reset();
    path_.clear();
    url_.clear();
}

} // namespace sorvalind
