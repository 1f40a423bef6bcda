/*
 * Implements AudioPipeline as a thin front over a shared Core. The make functions check their
 * arguments, build the Core and run its setUp before wrapping it. Each playback command is posted
 * to the Core's controls queue with its own copy of the Core's shared pointer, and the destructor
 * calls release on the Core. Small helpers build file URLs, the sources the Core resolves, and the
 * Event values it reports.
 */
#include "playback/audio_pipeline.h"

#include "platform/curl/query_item.h"
#include "playback/audio_pipeline_core.h"

#include <stdexcept>

namespace sorvalind {

namespace {

// A file URL for a path, each component percent-encoded.
Url fileUrl(const std::filesystem::path& path) {
    std::string text = "file://";
    // absolute gives a rooted path, and relative_path drops its root. Each remaining component
    // then follows its own slash, percent-encoded, giving three slashes before the first one.
    for (const auto& part : std::filesystem::absolute(path).relative_path()) {
        text += '/';
        text += percentEncoded(part.string());
    }
    return Url::parse(text);
}

} // namespace

AudioPipeline::ResolvedSource::ResolvedSource(HttpRequest request, bool serverOffset,
                                              std::optional<double> serverStart)
    : request(std::move(request)), serverOffset(serverOffset), serverStart(serverStart) {}

AudioPipeline::ResolvedSource::ResolvedSource(const Url& url, bool serverOffset,
                                              std::optional<double> serverStart)
    : ResolvedSource(HttpRequest(url), serverOffset, serverStart) {
    // A source built from a URL gets a 60-second idleTimeout; one built from a ready-made request
    // keeps the request's own.
    request.idleTimeout = std::chrono::seconds(60);
}

AudioPipeline::ResolvedSource AudioPipeline::ResolvedSource::file(const std::filesystem::path& path) {
    // A local file is never offset by a server, and the server start is left at its default.
    return ResolvedSource(fileUrl(path), false);
}

AudioPipeline::Source::Source(QueueEntry entry, Resolver resolve, std::shared_ptr<const std::string> plan)
    : entry(std::move(entry)), resolve(std::move(resolve)), plan(std::move(plan)) {}

// A fixed URL resolves to the same source at any position, ignoring the seconds passed to the
// resolver. The plan is the URL's text.
AudioPipeline::Source::Source(QueueEntry entry, const Url& url)
    : Source(
          std::move(entry), [url](double) { return ResolvedSource(url, false); },
          std::make_shared<const std::string>(url.absoluteString())) {}

namespace {

// Every event starts from a default Event with only its kind and entry set; each factory below
// fills the one extra field its kind uses.
AudioPipeline::Event eventOf(AudioPipeline::Event::Kind kind, std::string entryId = {}) {
    AudioPipeline::Event event;
    event.kind = kind;
    event.entryId = std::move(entryId);
    return event;
}

} // namespace

AudioPipeline::Event AudioPipeline::Event::position(std::string entryId, double seconds) {
    Event event = eventOf(Kind::position, std::move(entryId));
    event.seconds = seconds;
    return event;
}

AudioPipeline::Event AudioPipeline::Event::began(std::string entryId) {
    return eventOf(Kind::began, std::move(entryId));
}

AudioPipeline::Event AudioPipeline::Event::bufferingChanged(std::string entryId, bool buffering) {
    Event event = eventOf(Kind::buffering, std::move(entryId));
    event.buffering = buffering;
    return event;
}

AudioPipeline::Event AudioPipeline::Event::buffered(std::string entryId) {
    return eventOf(Kind::buffered, std::move(entryId));
}

AudioPipeline::Event AudioPipeline::Event::prepared(std::string entryId) {
    return eventOf(Kind::prepared, std::move(entryId));
}

// The message comes first, so a failure that concerns no entry can leave out the id.
AudioPipeline::Event AudioPipeline::Event::failed(std::string message, std::string entryId) {
    Event event = eventOf(Kind::failed, std::move(entryId));
    event.message = std::move(message);
    return event;
}

// Output changes and the end of playback concern no single entry, so these carry none.
AudioPipeline::Event AudioPipeline::Event::outputChanged() {
    return eventOf(Kind::outputChanged);
}

AudioPipeline::Event AudioPipeline::Event::ended() {
    return eventOf(Kind::ended);
}

std::shared_ptr<AudioPipeline> AudioPipeline::make(std::shared_ptr<AudioEngine> engine,
                                                   std::shared_ptr<HttpTransport> transport,
                                                   std::chrono::milliseconds heldFor) {
    // Checked here because the engine is used to make the node before the other make can check it.
    if (!engine) throw std::invalid_argument("an audio pipeline needs an engine");
    auto node = engine->makePlayerNode();
    return make(std::move(engine), std::move(node), std::move(transport), heldFor);
}

std::shared_ptr<AudioPipeline> AudioPipeline::make(std::shared_ptr<AudioEngine> engine,
                                                   std::shared_ptr<PlayerNode> node,
                                                   std::shared_ptr<HttpTransport> transport,
                                                   std::chrono::milliseconds heldFor) {
    if (!engine || !node) throw std::invalid_argument("an audio pipeline needs an engine and a node");
    auto core = std::make_shared<Core>(std::move(engine), std::move(node), std::move(transport), heldFor);
    // setUp runs before any AudioPipeline exists, so no command can be posted to a Core that is
    // not set up.
    core->setUp();
    return std::shared_ptr<AudioPipeline>(new AudioPipeline(std::move(core)));
}

AudioPipeline::AudioPipeline(std::shared_ptr<Core> core) : core_(std::move(core)) {}

AudioPipeline::~AudioPipeline() {
    // Posted commands hold their own pointers to the Core, so it may outlive this call until they
    // have run.
    core_->release();
}

void AudioPipeline::start(std::vector<Source> sources, double seconds, bool playing, Token token,
                          bool repeatContext) {
    // The lambda keeps the Core alive until it runs, even if the pipeline is destroyed first.
    // sources and token are moved in, and mutable lets them be moved again into start.
    core_->controls->post([core = core_, sources = std::move(sources), seconds, playing,
                           token = std::move(token), repeatContext]() mutable {
        core->start(std::move(sources), seconds, playing, token, repeatContext);
    });
}

void AudioPipeline::updateUpcoming(std::vector<Source> sources, Token token, bool repeatContext) {
    core_->controls->post(
        [core = core_, sources = std::move(sources), token = std::move(token), repeatContext]() mutable {
            core->updateUpcoming(std::move(sources), token, repeatContext);
        });
}

void AudioPipeline::pause() {
    core_->controls->post([core = core_] { core->pause(); });
}

void AudioPipeline::resume() {
    core_->controls->post([core = core_] { core->resume(); });
}

void AudioPipeline::stop() {
    // Like every command, stop only queues work; the Core acts on it when the controls queue runs
    // it.
    core_->controls->post([core = core_] { core->stop(); });
}

void AudioPipeline::volume(float value) {
    core_->controls->post([core = core_, value] { core->volume(value); });
}

void AudioPipeline::setEventHandler(EventHandler handler) {
    // Unlike the commands, the handler and entry lookups go to the Core at once rather than
    // through the queue.
    core_->setEventHandler(std::move(handler));
}

std::optional<QueueEntry> AudioPipeline::entry(const std::string& id) const {
    return core_->entry(id);
}

const std::shared_ptr<AudioEngine>& AudioPipeline::engine() const noexcept {
    // References into the Core, valid while this pipeline holds it.
    return core_->engine;
}

const std::shared_ptr<PlayerNode>& AudioPipeline::node() const noexcept {
    return core_->node;
}

} // namespace sorvalind
