/*
 * Builds a private desktop for tests that need a real display: a scratch home and runtime folder,
 * an X display, and a session bus that the constructor starts from a generated configuration and
 * waits on until it reports its address. The keyring and the sound server start only on request,
 * and each at most once, because their pointers are checked first. enter() writes into a program's
 * profile what it needs to join this session: display, bus address, home, and the sound server
 * once one is up. call(), busNames() and waitForBusName() poll the bus by running dbus-send and
 * parsing its printed reply.
 */
#include "real_display/desktop_session.h"

#include "support/child_process.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace sorvalind::test {

namespace {

using namespace std::chrono_literals;

// No service folders: nothing on this bus is started on demand (the
// accessibility bus, dconf), so every process on it is one the test started.
constexpr const char* busConfiguration = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@RUNTIME@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

DesktopSession::DesktopSession() {
    home_ = scratch_.path() / "home";
    runtime_ = scratch_.path() / "run";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(runtime_);
    // The runtime folder is made private to its owner, as an XDG runtime directory is expected to
    // be.
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    display_ = std::make_unique<XDisplay>(scratch_.path());

    std::string configuration = busConfiguration;
    // "@RUNTIME@" is 9 characters long, so exactly the placeholder is replaced with the runtime
    // path where the bus creates its socket.
    configuration.replace(configuration.find("@RUNTIME@"), 9, runtime_.string());
    const auto configurationFile = scratch_.path() / "bus.conf";
    std::ofstream(configurationFile) << configuration;
    DaemonProcess::Options options;
    // The daemon prints its address on descriptor 3, the same descriptor given as readyFd, so
    // readyLine() returns the address once the bus is listening.
    options.arguments = {"--config-file=" + configurationFile.string(), "--nofork", "--nopidfile",
                         "--print-address=3"};
    options.readyFd = 3;
    options.log = scratch_.path() / "bus.log";
    bus_ = std::make_unique<DaemonProcess>("dbus-daemon", options);
    const auto address = bus_->readyLine(60s);
    // If no address arrives within 60 s, the constructor throws, so no session object exists
    // without a bus.
    if (!address || address->empty()) throw std::runtime_error("the session bus did not start");
    busAddress_ = *address;
}

DesktopSession::~DesktopSession() {
    // The keyring and sound server go first, while the bus they were given is still up; the
    // display goes last.
    sound_.reset();
    keyring_.reset();
    bus_.reset();
    display_.reset();
}

void DesktopSession::enter(ProgramProfile& profile) const {
    profile.set("DISPLAY", display_->name());
    profile.set("QT_QPA_PLATFORM", "xcb");
    // The program draws with the same fonts on every machine.
    profile.set("FONTCONFIG_FILE", SORVALIND_TEST_FONTS_CONFIG);
    profile.set("XAUTHORITY", "");
    profile.set("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    profile.set("HOME", home_.string());
    // The sound server is only set after startSoundServer() has found its socket.
    if (!soundServer_.empty()) profile.set("PULSE_SERVER", soundServer_);
}

bool DesktopSession::startKeyring() {
    if (keyring_) return true;
    DaemonProcess::Options options;
    // The collection's password is the empty line written to its input.
    options.arguments = {"--foreground", "--unlock", "--components=secrets"};
    options.input = "\n";
    options.environment = {{"HOME", home_.string()},
                           {"XDG_RUNTIME_DIR", runtime_.string()},
                           {"XDG_DATA_HOME", ""},
                           {"DBUS_SESSION_BUS_ADDRESS", busAddress_}};
    options.log = scratch_.path() / "keyring.log";
    keyring_ = std::make_unique<DaemonProcess>("gnome-keyring-daemon", options);
    // Readiness is judged by the secrets service name appearing on the bus within 60 s.
    return waitForBusName("org.freedesktop.secrets", 60s);
}

bool DesktopSession::startSoundServer() {
    if (sound_) return true;
    const auto socket = scratch_.path() / "pulse-native";
    DaemonProcess::Options options;
    options.arguments = {"-n",
                         "--daemonize=no",
                         "--exit-idle-time=-1",
                         "--use-pid-file=no",
                         "--disable-shm=yes",
                         "-L",
                         "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string(),
                         "-L",
                         "module-null-sink sink_name=null"};
    // As root (CI), PulseAudio wants to be told that this is meant.
    if (::getuid() == 0) options.arguments.insert(options.arguments.begin() + 1, "--system=no");
    options.environment = {{"HOME", home_.string()}, {"XDG_RUNTIME_DIR", runtime_.string()}};
    options.log = scratch_.path() / "pulse.log";
    sound_ = std::make_unique<DaemonProcess>("pulseaudio", options);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The socket file appearing is the sign that the server is ready; the loop checks every 20 ms
    // and gives up early if the process has exited.
    while (std::chrono::steady_clock::now() < deadline && sound_->running()) {
        if (std::filesystem::exists(socket)) {
            soundServer_ = "unix:" + socket.string();
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::optional<std::string> DesktopSession::call(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--session", "--print-reply"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Its output goes with the call: tests poll the bus many times.
    const TempDir output;
    ChildProcess child("/usr/bin/dbus-send", all, {{"DBUS_SESSION_BUS_ADDRESS", busAddress_}}, output.path());
    // A non-zero result from the wait gives no reply at all.
    if (child.wait(30s) != 0) return std::nullopt;
    return child.out();
}

std::vector<std::string> DesktopSession::busNames(const std::string& prefix) {
    std::vector<std::string> names;
    const auto reply =
        call({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    if (!reply) return names;
    std::istringstream lines(*reply);
    for (std::string line; std::getline(lines, line);) {
        // Each name is printed as string "name"; the 8 characters of string " are skipped, so
        // string "org.freedesktop.DBus" yields org.freedesktop.DBus.
        const auto open = line.find("string \"");
        if (open == std::string::npos) continue;
        const auto start = open + 8;
        const auto end = line.find('"', start);
        const std::string name = line.substr(start, end - start);
        // rfind at position 0 is a prefix test.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

bool DesktopSession::waitForBusName(const std::string& name, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        // busNames() only filters by prefix, so a longer name that begins with the same text still
        // needs this exact comparison; polling repeats every 200 ms.
        for (const auto& found : busNames(name))
            if (found == name) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

} // namespace sorvalind::test
