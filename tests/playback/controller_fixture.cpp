/*
 * Builds and tears down the audio stack that the playback controller tests drive. The constructor
 * makes the repository and API client, then holdEndedReadsFor builds the engine on an offline
 * output, the pipeline and the controller. The destructor shuts the controller down before the
 * pipeline goes, then drains the main actor around the worker shutdown. Served songs put generated
 * tones on the loopback server, made once per length. The other helpers drive the main actor until
 * a state arrives and read back server requests and the stored queue.
 */
#include "controller_fixture.h"

#include "playback_test_support.h"

#include "library/json_coding.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace sorvalind::testing {

namespace {

// Both encodings of one tone: the FLAC served as the original, and the MP3 served for bitrate 128.
struct ServedAudio {
    std::string flac;
    std::string mp3;
};

// Generated once per length for the whole program.
const ServedAudio& servedAudio(double seconds) {
    // Static, so every fixture shares the cache. The lock is held while the files are generated,
    // so two callers asking for one length generate it once.
    static std::mutex mutex;
    static std::map<double, ServedAudio> made;
    std::lock_guard lock(mutex);
    auto found = made.find(seconds);
    if (found != made.end()) return found->second;
    // For 0.75 seconds this is 36000 stereo 16-bit frames at 48 kHz, written under the name
    // "served750".
    const fixtures::Tone tone{48000, 2, 16, static_cast<std::int64_t>(seconds * 48000)};
    const std::string name = "served" + std::to_string(static_cast<long long>(seconds * 1000));
    ServedAudio audio{fileText(fixtures::flac(audioFolder(), name, tone)),
                      fileText(fixtures::mp3(audioFolder(), name, tone, 128))};
    // A reference into a std::map stays valid after later insertions, so callers may keep it.
    return made.emplace(seconds, std::move(audio)).first->second;
}

} // namespace

ControllerTest::ControllerTest() {
    repository = std::make_unique<LibraryRepository>((dir.path() / "Library.sqlite").string(), main);
    api = std::make_shared<APIClient>(ServerConfiguration(server.baseUrl(), "alice", true), "sesame", main,
                                      NetworkSecurity::session());
    // The default keep span is used unless a test rebuilds the stack with another.
    holdEndedReadsFor(AudioPipeline::keptFor);
}

// Rebuilds the whole stack. Any earlier controller is shut down and released before its pipeline,
// so it never outlives the pipeline it drives.
void ControllerTest::holdEndedReadsFor(std::chrono::milliseconds span) {
    if (controller) shutDown(controller);
    controller.reset();
    pipeline.reset();
    auto offline = std::make_unique<OfflineOutput>();
    // A non-owning pointer: the engine owns the output once it is moved in.
    output = offline.get();
    engine = std::make_shared<AudioEngine>(std::move(offline));
    pipeline = AudioPipeline::make(engine, api->session(), span);
    controller = makeController();
    controller->configure(api);
    // Read as a server without offsets, unless a test says otherwise.
    controller->setSupportsTranscodeOffset(false);
}

// Same order as a rebuild. The first drain runs tasks posted during the shutdown, and the second
// runs what the workers posted back to main while they stopped.
ControllerTest::~ControllerTest() {
    if (controller) shutDown(controller);
    controller.reset();
    pipeline.reset();
    main.runUntilIdle();
    workers.shutdown();
    main.runUntilIdle();
}

// The shuffle returns 0 for any count, so a shuffled order is the candidates in turn.
std::shared_ptr<PlaybackController>
ControllerTest::makeController(std::optional<SteadyDuration> headListWait) {
    // A fixed shuffle: always the first candidate, so orders are known.
    PlaybackController::Services services{main,
                                          workers,
                                          *repository,
                                          preferences,
                                          nowPlaying,
                                          commands,
                                          [](std::size_t) { return std::size_t{0}; }};
    // Without a value, the default wait in Services stands.
    if (headListWait) services.headListWait = *headListWait;
    return PlaybackController::make(std::move(services), pipeline);
}

void ControllerTest::shutDown(const std::shared_ptr<PlaybackController>& target) {
    // The shutdown only finishes while main is driven, so it is run here until its handle reports
    // done.
    TaskHandle done = target->shutdown();
    // A guard against a hang only: a shutdown makes and saves a long list
    // still being built, which under the sanitizers on a loaded machine takes
    // longer than the usual bound.
    test::driveUntil(main, [&] { return done.isFinished(); }, std::chrono::seconds(60));
}

// Checks the state after playback stopped on a song that cannot stream offline. After settling,
// the saved queue must equal the live one.
void ControllerTest::expectStoppedOfflineOn(const std::string& current,
                                            const std::vector<std::string>& upcoming,
                                            const std::vector<std::string>& history) {
    EXPECT_EQ(currentID(), current);
    EXPECT_EQ(upcomingIDs(), upcoming);
    EXPECT_EQ(songIDs(controller->queue().value().history), history);
    EXPECT_EQ(controller->error().value(),
              "This song is not downloaded. Connect to your server to stream it.");
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(controller->buffering().value());
    settle();
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

void ControllerTest::settle() {
    // A guard against a hang only: a queue of thousands is built, saved and
    // shuffled on workers, which under the sanitizers on a loaded machine
    // takes longer than the usual bound.
    test::driveUntil(
        main,
        [&] {
            // All three of the controller's pending tasks must be done before the stored state is
            // compared.
            return controller->starting().isFinished() && controller->loading().isFinished() &&
                   controller->persistence().isFinished();
        },
        std::chrono::seconds(60));
}

// Each round runs main until idle, renders 4800 frames (0.1 s at 48 kHz) if the engine runs, then
// gives main up to 2 ms. 6000 rounds × 0.1 s is the ten minutes.
void ControllerTest::playUntil(const std::function<bool()>& done) {
    // A bound against a hang only: about ten minutes of audio.
    for (int round = 0; round < 6000; ++round) {
        main.runUntilIdle();
        if (done()) return;
        if (engine->isRunning()) {
            engine->renderOffline(4800);
            engine->waitForNotifications();
        }
        main.runUntil(done, std::chrono::milliseconds(2));
        if (done()) return;
    }
    FAIL() << "playUntil: the awaited state never came";
}

Song ControllerTest::servedSong(const std::string& id, double seconds, std::string suffix) {
    const ServedAudio& audio = servedAudio(seconds);
    // The original is served as FLAC, and the MP3 is served for a request at bitrate 128.
    server.setMedia(id, loopback::FakeMedia{audio.flac, "audio/flac", {{128, audio.mp3}}});
    Song song = Song::make(id, "Song " + id, "Artist");
    song.duration = seconds;
    song.suffix = std::move(suffix);
    // Matches the key of the MP3 registered above.
    song.bitRate = 128;
    return song;
}

const std::string& ControllerTest::servedFlac(double seconds) {
    return servedAudio(seconds).flac;
}

const std::string& ControllerTest::servedMp3(double seconds) {
    return servedAudio(seconds).mp3;
}

Song ControllerTest::plainSong(const std::string& id, std::optional<double> duration) {
    Song song = Song::make(id, "Song " + id, "Artist");
    song.duration = duration;
    return song;
}

std::vector<Song> ControllerTest::servedSongs(std::size_t count, double seconds) {
    std::vector<Song> songs;
    for (std::size_t index = 0; index < count; ++index)
        songs.push_back(servedSong("s" + std::to_string(index), seconds));
    return songs;
}

std::vector<Song> ControllerTest::plainSongs(std::size_t count) {
    std::vector<Song> songs;
    for (std::size_t index = 0; index < count; ++index)
        songs.push_back(plainSong("s" + std::to_string(index)));
    return songs;
}

// Counts stream requests for this id among all requests recorded since the last clearRequests.
std::size_t ControllerTest::streamsOf(const std::string& id) const {
    const auto requests = server.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
        return request.restMethod == "stream" && request.param("id") == id;
    }));
}

std::vector<std::string> ControllerTest::idsOf(const std::vector<Song>& songs) {
    std::vector<std::string> ids;
    for (const Song& song : songs)
        ids.push_back(song.id);
    return ids;
}

void ControllerTest::record(const Song& song, DownloadQuality quality, const std::filesystem::path& path) {
    DownloadRecord record;
    record.song = song;
    record.quality = quality;
    record.path = path.string();
    onStore([&] { repository->saveDownload(record); });
}

QueueState ControllerTest::storedQueue() {
    // With nothing stored, "null" is decoded. A stored cursor is then applied on top of the
    // decoded queue.
    QueueState queue = fromJSONText<QueueState>(stored(PlaybackController::queueKey).value_or("null"));
    if (auto cursor = stored(PlaybackController::queueCursorKey))
        fromJSONText<QueueCursor>(*cursor).applyTo(queue);
    return queue;
}

std::vector<std::string> ControllerTest::songIDs(QueueState::Entries entries) const {
    std::vector<std::string> ids;
    for (const auto& entry : entries)
        ids.push_back(entry.song->id);
    return ids;
}

// An empty string stands for no current song, as the tests' expected lists use it.
std::string ControllerTest::currentID() const {
    const auto& current = controller->queue().value().current;
    return current ? current->song->id : std::string();
}

} // namespace sorvalind::testing
