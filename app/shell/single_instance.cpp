/*
 * Keeps one running process per profile and lets later launches reach it. A profile is keyed by a
 * hash of its config and data folders, and that key names both a lock file and a local socket in
 * the user's runtime folder. A launch first claims the lock; the holder then calls listen so later
 * launches can connect. A launch that fails to claim calls askRunningInstance, which sends one
 * request line and waits for a one-byte answer. The destructor stops the server before it releases
 * the lock.
 */
#include "shell/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sorvalind {

namespace {

// The server answers only once it has the whole line, so the newline is required. The client sends
// it without the terminating NUL.
constexpr char raiseRequest[] = "raise main\n";
constexpr char raisedAnswer = 'r';
constexpr char quittingAnswer = 'q';
// How often a launch looks again at a lock or a socket that is not free yet.
constexpr std::chrono::milliseconds retryInterval{20};

// Only an absolute path is taken; an unset, empty or relative value gives the fallback.
std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : fallback;
}

// The profile: where its settings and libraries live.
std::string profileKey() {
    // Launches with the same config and data folders get the same key, so they share a lock and a
    // socket; other profiles never see them.
    const std::string home = environment("HOME", "/");
    const std::string text = environment("XDG_CONFIG_HOME", home + "/.config") + "\n" +
                             environment("XDG_DATA_HOME", home + "/.local/share");
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    // The 64-bit hash is written most significant digit first: a hash of 0x1f gives fifteen zeros
    // and then "1f".
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[i] = "0123456789abcdef"[hash & 0xF];
    hex[16] = 0;
    return hex;
}

std::filesystem::path runtimeFolder() {
    std::string folder = environment("XDG_RUNTIME_DIR", "");
    if (folder.empty()) {
        // With no runtime folder, each user gets one of their own under /tmp, created readable by
        // that user alone.
        folder = "/tmp/sorvalind-runtime-" + std::to_string(::getuid());
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

} // namespace

std::filesystem::path SingleInstance::lockFile() {
    return runtimeFolder() / ("sorvalind-" + profileKey() + ".lock");
}

std::filesystem::path SingleInstance::socketFile() {
    return runtimeFolder() / ("sorvalind-" + profileKey() + ".socket");
}

bool SingleInstance::lockIsFree() {
    // The file is opened without creating it, so a lock file that cannot be opened counts as held.
    // Closing the descriptor drops the test lock at once.
    const int lock = ::open(lockFile().c_str(), O_RDWR | O_CLOEXEC);
    if (lock < 0) return false;
    const bool free = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    ::close(lock);
    return free;
}

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    const int lock = ::open(lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file there is no way to tell: run.
    if (lock < 0) return std::unique_ptr<SingleInstance>(new SingleInstance(-1));
    // The request does not block: while another process holds the lock, this returns null at once.
    // On success the descriptor stays open in the instance and keeps the lock for its lifetime.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return nullptr;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(lock));
}

std::unique_ptr<SingleInstance> SingleInstance::claimWithin(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (auto instance = claim()) return instance;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        // Each retry opens the lock file again, so a holder that has just exited is seen on the
        // next pass.
        std::this_thread::sleep_for(retryInterval);
    }
}

SingleInstance::Answer SingleInstance::askRunningInstance(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string path = socketFile();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path cannot be connected to, so the running instance is treated as
    // unreachable.
    if (path.size() >= sizeof address.sun_path) return Answer::none;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The first instance may still be starting: try again until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return Answer::none;
        char answer = 0;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(socket, raiseRequest, sizeof raiseRequest - 1, MSG_NOSIGNAL) ==
                static_cast<ssize_t>(sizeof raiseRequest - 1)) {
            // The wait is only the time left until the deadline. It is clamped at zero, so a
            // deadline that has already passed polls once without waiting.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{socket, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(std::max<long long>(left.count(), 0))) != 1 ||
                ::recv(socket, &answer, 1, 0) != 1)
                answer = 0;
        }
        ::close(socket);
        if (answer == raisedAnswer) return Answer::raised;
        if (answer == quittingAnswer) return Answer::quitting;
        // The holder ended while it was asked: there is nobody to wait for.
        if (lockIsFree()) return Answer::none;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Answer::none;
}

SingleInstance::SingleInstance(int lock) noexcept : lock_(lock) {}

SingleInstance::~SingleInstance() {
    // The server is dropped before the lock, so a launch that takes the freed lock never reaches
    // this process on the socket.
    server_.reset();
    if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::listen(std::function<bool()> raise) {
    raise_ = std::move(raise);
    const QString name = QString::fromStdString(socketFile().string());
    // A socket left by a process that died: the lock says nobody serves it.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    // Only the same user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                // A partial line waits for more data; the next readyRead tries again.
                if (!client->canReadLine()) return;
                const QByteArray request = client->readLine();
                // Anything but the raise request is answered as raised, and so is a missing
                // callback. Only a callback returning false sends the quitting answer.
                const bool raised = request != raiseRequest || !raise_ || raise_();
                client->write(raised ? &raisedAnswer : &quittingAnswer, 1);
                client->flush();
                client->disconnectFromServer();
            });
        }
    });
    // False when the socket cannot be served; the lock is still held, but later launches' requests
    // go unanswered.
    return server_->listen(name);
}

} // namespace sorvalind
