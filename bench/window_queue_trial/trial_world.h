#pragma once
// What the window trial runs the program in: a desktop of its own (X
// server, session bus, unlocked keyring, sound server), a loopback server
// of a generated library whose every song streams one short real FLAC, and
// a profile signed in to it whose store already holds that library from an
// earlier sync. The program is started on it and watched from outside only:
// its printed first paint, its window on the X server, the server's request
// log, /proc and the store beside it.
//
// The benchmark's thread only. Failures of the setup throw
// std::runtime_error.

#include "window_queue_trial/process_meter.h"
#include "window_queue_trial/stored_queue.h"

#include "loopback/fake_subsonic_server.h"
#include "loopback/generated_library.h"
#include "real_display/desktop_session.h"
#include "real_display/seeded_profile.h"
#include "support/child_process.h"
#include "support/program_profile.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind::bench {

// One start of the program, once its home page painted and its start's
// sync ended.
struct ProgramRun {
    std::unique_ptr<test::ChildProcess> child;
    unsigned long window = 0;
    // From the spawn to the first painted home page, and the resident set
    // the program reported then.
    double toPaint = 0;
    std::size_t residentAtPaint = 0;
    std::optional<ProcessMeter> meter;
};

class TrialWorld {
public:
    TrialWorld(const std::filesystem::path& program, int songs);

    test::XDisplay& display() { return session_.display(); }
    loopback::FakeSubsonicServer& server() { return *server_; }
    test::SeededProfile& seeded() { return *seeded_; }
    test::ProgramProfile& profile() { return profile_; }
    StoredQueue stored() const { return StoredQueue(seeded_->libraryFile()); }
    int songs() const { return library_.shape().songs; }

    // Starts the program and waits for its painted home page, its window and
    // the end of the sync each start runs.
    ProgramRun start();
    // The title of the program's main window (it follows the page shown).
    std::string title(const ProgramRun& run);

    // Keeps a copy of the store's files as they are, and puts that copy
    // back; the program is not running.
    void keepStore();
    void putStoreBack();

private:
    std::vector<std::filesystem::path> storeFiles() const;

    test::DesktopSession session_;
    loopback::GeneratedLibrary library_;
    std::unique_ptr<loopback::FakeSubsonicServer> server_;
    test::ProgramProfile profile_;
    std::optional<test::SeededProfile> seeded_;
    std::filesystem::path kept_;
};

} // namespace sorvalind::bench
