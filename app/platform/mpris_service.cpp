/*
 * Serves the MPRIS player over D-Bus. publish stores the latest NowPlayingInfo, restarts a timer
 * from which the live position is derived, writes the artwork to a file and may emit Seeked. The
 * adaptors read state through the getters and call the transport methods, which check the can*
 * rules and pass commands to the registered targets. Every change goes through
 * scheduleAnnouncement, which queues at most one announce. announce diffs the current property
 * maps against the last announced ones and sends only the changed keys. Nothing is announced until
 * start has succeeded.
 */
#include "platform/mpris_service.h"

#include "platform/mpris_player_adaptor.h"
#include "platform/mpris_root_adaptor.h"
#include "platform/mpris_track_id.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <cmath>

namespace sorvalind {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A published position this far from where the last one would have run to
// is a jump (a seek, a restart), not the clock moving on.
constexpr double kSeekToleranceSeconds = 1.0;

// Rounds to the nearest microsecond, so 2.5 s gives 2500000; NaN or infinity gives 0.
qlonglong microseconds(double seconds) {
    return std::isfinite(seconds) ? static_cast<qlonglong>(std::llround(seconds * 1e6)) : 0;
}

} // namespace

MprisService::MprisService(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // Adaptors belong to the object they serve (Qt parent ownership).
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // Started here so elapsed() always reads a running timer; publish restarts it.
    sincePublish_.start();
}

MprisService::~MprisService() {
    // Only what a successful start registered is undone.
    if (registered_) {
        connection_.unregisterService(serviceName_);
        connection_.unregisterObject(kObjectPath);
    }
}

bool MprisService::start(const QString& serviceName) {
    // A second start returns true without registering again; with no bus connection it returns
    // false.
    if (registered_ || !connection_.isConnected()) return registered_;
    if (!connection_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!connection_.registerService(serviceName)) {
        // A taken name also unexports the object, so a failed start leaves nothing behind and can
        // be retried.
        connection_.unregisterObject(kObjectPath);
        return false;
    }
    serviceName_ = serviceName;
    registered_ = true;
    // The baseline is the state at registration, so later announcements carry only what changed
    // after it.
    announcedPlayer_ = playerProperties();
    announcedRoot_ = rootProperties();
    return true;
}

void MprisService::publish(const std::optional<NowPlayingInfo>& info) {
    const bool sameTrack = info && info_ && info->entryID == info_->entryID;
    // Where the previous publish's position would have run to by now, computed before info_ is
    // replaced.
    const double expected = sameTrack ? currentElapsed() : 0;
    // Told "Playing", a client runs the position on by itself, also while
    // the sound is still to come and the position here stands: once it runs
    // here too, or the song is paused, the client is told where it really is.
    const bool clientsRanAhead =
        sameTrack && info_->playing && !info_->advancing && (info->advancing || !info->playing);
    info_ = info;
    sincePublish_.restart();
    // No info passes null artwork, which deletes the file and empties the URL.
    artUrl_ = artwork_.update(info ? info->artwork : nullptr);
    // For example, with 10 s advancing and 3 s since the last publish, 13 s is expected: 13.4
    // sends nothing, while 20 sends Seeked(20000000). A new track never sends Seeked.
    if (sameTrack && (clientsRanAhead || std::abs(info->elapsed - expected) > kSeekToleranceSeconds))
        emit seeked(microseconds(info->elapsed));
    scheduleAnnouncement();
}

void MprisService::removeArtworkFile() {
    artwork_.remove();
    // Metadata omits mpris:artUrl from now on.
    artUrl_.clear();
}

RemoteCommandToken MprisService::addTarget(RemoteCommand command, RemoteCommandHandler handler) {
    RemoteCommandToken token = targets_.add(command, std::move(handler));
    scheduleAnnouncement();
    return token;
}

void MprisService::removeTarget(RemoteCommandToken token) {
    // Announces only if the token was known.
    if (targets_.remove(token)) scheduleAnnouncement();
}

void MprisService::setEnabled(RemoteCommand command, bool enabled) {
    targets_.setEnabled(command, enabled);
    scheduleAnnouncement();
}

void MprisService::setRaiseHandler(std::function<void()> handler) {
    raise_ = std::move(handler);
    scheduleAnnouncement();
}

void MprisService::setQuitHandler(std::function<void()> handler) {
    quit_ = std::move(handler);
    scheduleAnnouncement();
}

QString MprisService::playbackStatus() const {
    // No info is reported as "Stopped".
    if (!info_) return QStringLiteral("Stopped");
    return info_->playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    if (!info_) {
        // Without a track, the trackid is the only key.
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(mprisNoTrackPath())));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(mprisTrackPath(info_->entryID))));
    map.insert(QStringLiteral("xesam:title"), QString::fromStdString(info_->title));
    // xesam:artist is a list, so the single artist is wrapped in one.
    map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(info_->artist)});
    map.insert(QStringLiteral("xesam:album"), QString::fromStdString(info_->album));
    // Length is left out unless the duration is positive.
    if (info_->duration > 0) map.insert(QStringLiteral("mpris:length"), microseconds(info_->duration));
    if (!artUrl_.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), artUrl_);
    return map;
}

double MprisService::currentElapsed() const {
    if (!info_) return 0;
    double elapsed = info_->elapsed;
    // Wall-clock time since the publish is added only while advancing: 30 s plus 2500 ms gives
    // 32.5, then the clamp to a 31 s duration gives 31.
    if (info_->advancing) elapsed += static_cast<double>(sincePublish_.elapsed()) / 1000.0;
    if (info_->duration > 0) elapsed = std::min(elapsed, info_->duration);
    return elapsed;
}

qlonglong MprisService::positionMicroseconds() const {
    return microseconds(currentElapsed());
}

bool MprisService::canGoNext() const {
    // Every can* is false with no track.
    return info_ && targets_.isAvailable(RemoteCommand::nextTrack);
}

bool MprisService::canGoPrevious() const {
    return info_ && targets_.isAvailable(RemoteCommand::previousTrack);
}

bool MprisService::canPlay() const {
    // Either a play target or a toggle target makes Play available.
    return info_ && (targets_.isAvailable(RemoteCommand::play) ||
                     targets_.isAvailable(RemoteCommand::togglePlayPause));
}

bool MprisService::canPause() const {
    return info_ && (targets_.isAvailable(RemoteCommand::pause) ||
                     targets_.isAvailable(RemoteCommand::togglePlayPause));
}

bool MprisService::canSeek() const {
    // Seeking also needs a known duration, which seekBy and setPosition check targets against.
    return info_ && info_->duration > 0 && targets_.isAvailable(RemoteCommand::changePlaybackPosition);
}

void MprisService::next() {
    if (canGoNext()) send(RemoteCommand::nextTrack);
}

void MprisService::previous() {
    if (canGoPrevious()) send(RemoteCommand::previousTrack);
}

void MprisService::seekBy(qlonglong offsetMicroseconds) {
    if (!canSeek()) return;
    // Relative seek clamped at 0: at 5 s, an offset of -10000000 seeks to 0.
    const double target = std::max(0.0, currentElapsed() + static_cast<double>(offsetMicroseconds) / 1e6);
    // Seeking past the end is a move to the next track.
    if (target > info_->duration) {
        // next checks canGoNext itself, so with no next target nothing happens.
        next();
        return;
    }
    send(RemoteCommand::changePlaybackPosition, target);
}

void MprisService::setPosition(const QString& trackPath, qlonglong positionMicroseconds) {
    // A request meant for a track that is no longer current is stale.
    if (!canSeek() || trackPath != mprisTrackPath(info_->entryID)) return;
    const double target = static_cast<double>(positionMicroseconds) / 1e6;
    // An absolute position outside 0 through the duration is ignored, not clamped.
    if (target < 0 || target > info_->duration) return;
    send(RemoteCommand::changePlaybackPosition, target);
}

void MprisService::raise() {
    if (raise_) raise_();
}

void MprisService::quit() {
    if (quit_) quit_();
}

void MprisService::send(RemoteCommand command, std::optional<double> positionTime) {
    targets_.dispatch({command, positionTime});
}

QVariantMap MprisService::playerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

QVariantMap MprisService::rootProperties() const {
    return {{QStringLiteral("CanRaise"), canRaise()}, {QStringLiteral("CanQuit"), canQuit()}};
}

void MprisService::scheduleAnnouncement() {
    // Unregistered, nothing is queued; while one announcement is pending, further changes join it.
    if (!registered_ || announcementPending_) return;
    announcementPending_ = true;
    // Queued, so it runs once control returns to the event loop, after every change made together.
    QMetaObject::invokeMethod(this, &MprisService::announce, Qt::QueuedConnection);
}

void MprisService::announce() {
    // Cleared first, so a change made while announcing queues a new announcement.
    announcementPending_ = false;
    if (!registered_) return;
    auto emitChanges = [this](const QString& interface, const QVariantMap& now, QVariantMap& announced) {
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (announced.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
        if (changed.isEmpty()) return;
        // The whole current map becomes the baseline, not just the changed keys.
        announced = now;
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The arguments are the interface name, the changed properties and an empty invalidated
        // list, as PropertiesChanged expects.
        signal << interface << changed << QStringList();
        connection_.send(signal);
    };
    // Each interface sends at most one signal, and none if nothing changed.
    emitChanges(kPlayerInterface, playerProperties(), announcedPlayer_);
    emitChanges(kRootInterface, rootProperties(), announcedRoot_);
}

} // namespace sorvalind
