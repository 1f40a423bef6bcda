/*
 * Measures how well the UI thread keeps up and logs it line by line; it starts only when the
 * ProbeLogFile variable names a file that opens. A timerfd fires about 120 times a second through
 * a QSocketNotifier on the GUI thread, and each firing hands ProbeSampler the time and whether the
 * app is in sight. An application-wide event filter logs clicks, keys and scrolls with their
 * delivery latency, and application and window state changes add their own lines. Every line goes
 * through emitLine onto a serial queue, and only that queue appends to the file.
 */
#include "shell/ui_responsiveness_probe.h"

#include <QGuiApplication>
#include <QInputEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cstdlib>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace sorvalind {

namespace {

// The one probe. startIfConfigured returns it on later calls, and the destructor clears it.
UIResponsivenessProbe* instance = nullptr;

// 1,000,000,000 / 120 = 8,333,333 ns, a period of about 8.3 ms.
constexpr long tickNanoseconds = 1'000'000'000L / 120;

} // namespace

// Returns null when the variable is unset or the file does not open; no probe is made then.
UIResponsivenessProbe* UIResponsivenessProbe::startIfConfigured() {
    if (instance) return instance;
    const char* path = std::getenv(ProbeLogFile::variable);
    if (!path) return nullptr;
    std::optional<ProbeLogFile> log = ProbeLogFile::open(path);
    if (!log) return nullptr;
    // Owned by the application object: it lives as long as the event loop.
    instance = new UIResponsivenessProbe(std::move(*log));
    instance->setParent(QCoreApplication::instance());
    return instance;
}

UIResponsivenessProbe::UIResponsivenessProbe(ProbeLogFile log)
    : writer_(std::make_shared<SerialQueue>("nl.pwelkin.sorvalind.ui-probe", ThreadPriority::yielding)),
      log_(std::make_shared<ProbeLogFile>(std::move(log))),
      sampler_(uptime(), [this](std::string line) { emitLine(std::move(line)); }) {
    emitLine(ProbeSampler::line("started", uptime()));
    // Non-blocking, so the read in tick() returns at once when no expiry is pending. If creation
    // fails, the probe has no ticks and only logs events.
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ >= 0) {
        // The first expiry and the interval are both one tick. tv_sec stays 0, which works because
        // the period is under a second.
        itimerspec period{};
        period.it_interval.tv_nsec = tickNanoseconds;
        period.it_value.tv_nsec = tickNanoseconds;
        ::timerfd_settime(timer_, 0, &period, nullptr);
        notifier_ = std::make_unique<QSocketNotifier>(timer_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { tick(); });
    }
    // Filtering at the application sees the events of every object; eventFilter narrows them to
    // windows.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(
            application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    emitLine(ProbeSampler::line("NSApplicationDidBecomeActiveNotification", uptime()));
                else if (state == Qt::ApplicationInactive)
                    emitLine(ProbeSampler::line("NSApplicationDidResignActiveNotification", uptime()));
            });
    }
}

UIResponsivenessProbe::~UIResponsivenessProbe() {
    // Clearing the pointer makes a later startIfConfigured build a new probe instead of returning
    // this destroyed one.
    if (instance == this) instance = nullptr;
    // The notifier goes first so it does not watch a descriptor that is already closed.
    notifier_.reset();
    if (timer_ >= 0) ::close(timer_);
    // The lines already handed to the writer still reach the file.
    writer_->shutdown();
}

double UIResponsivenessProbe::uptime() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic seconds as a double: 12 s and 500,000,000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double UIResponsivenessProbe::latencyMilliseconds(std::uint32_t nowMs, std::uint32_t eventMs) noexcept {
    // Unsigned subtraction wraps, so a 32-bit millisecond clock that rolled over still gives the
    // right gap: now 5 and event 4294967290 give 11. A gap above 2^31 means the event stamp is
    // ahead of now and counts as 0: now 100 and event 105 wrap to 4294967291.
    const std::uint32_t difference = nowMs - eventMs; // modulo 2^32
    return difference > 0x80000000u ? 0.0 : static_cast<double>(difference);
}

bool UIResponsivenessProbe::sampling() {
    // Samples count as in sight only while the app is active and at least one top-level window is
    // visible and not minimised.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && !(window->windowStates() & Qt::WindowMinimized)) return true;
    return false;
}

void UIResponsivenessProbe::emitLine(std::string line) {
    writer_->post([log = log_, line = std::move(line)] { log->append(line); });
}

void UIResponsivenessProbe::tick() {
    std::uint64_t expirations = 0;
    // Reading clears the timerfd's readable state. A failed read skips the sample. The expiration
    // count goes unused, so several missed periods still give one sample.
    if (::read(timer_, &expirations, sizeof expirations) < 0) return;
    sample();
}

void UIResponsivenessProbe::sample() {
    sampler_.tick(uptime(), sampling());
}

bool UIResponsivenessProbe::eventFilter(QObject* watched, QEvent* event) {
    // Each event reaches its QWindow once, then the widgets under it: count
    // it at the window only.
    auto* window = qobject_cast<QWindow*>(watched);
    // Every path returns false, so the probe only observes and each event still reaches its
    // target.
    if (!window) return false;
    const char* kind = nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Only left-button presses count as clicks; other buttons log nothing.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) kind = "click";
        break;
    case QEvent::KeyPress:
        kind = "key";
        break;
    case QEvent::Wheel:
        kind = "scroll";
        break;
    case QEvent::WindowStateChange: {
        // Only a change into or out of the minimised state is logged; other state changes pass
        // without a line.
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
        const bool is = window->windowStates() & Qt::WindowMinimized;
        if (was != is)
            emitLine(ProbeSampler::line(is ? "NSWindowDidMiniaturizeNotification"
                                           : "NSWindowDidDeminiaturizeNotification",
                                        uptime()));
        return false;
    }
    default:
        return false;
    }
    if (!kind) return false;
    const double now = uptime();
    // Uptime in whole milliseconds, cut to 32 bits so it wraps the same way as the event timestamp
    // it is compared with.
    const auto nowMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now * 1000));
    const auto eventMs = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
    // The kind is written with quotes so it appears as a string value in the line.
    emitLine(ProbeSampler::line("input", now,
                                {{"kind", std::string("\"") + kind + "\""},
                                 {"latency_ms", ProbeSampler::number(latencyMilliseconds(nowMs, eventMs))}}));
    return false;
}

} // namespace sorvalind
