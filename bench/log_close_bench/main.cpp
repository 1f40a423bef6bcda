// What the library's write-ahead log costs a quit and a start, at the size
// of a large collection (100,000 songs by default): a store that holds the
// library from an earlier sync is refreshed (every page written again under
// a new generation) until its log holds 64 MiB, as a quit during a start's
// refresh finds it, and then
// - closed, as a quit closes it: the close copies the log into the file and
//   removes it. Against, in turns: the close of the same store with an
//   empty log, and its close right after a long queue's save (6 MB, one of
//   100,000 songs).
// - left as a crash leaves it (a process of its own ends without its
//   close), then opened, as the next start opens it: the open copies the
//   log it found and empties it. Against, in turns: the open of the same
//   store without a log.
// Each round refreshes under a generation of its own, so every round writes
// the whole log again. Prints the median and the worst of the rounds.
//
// Usage: log_close_bench [--songs N] [--rounds R] [--dir PATH]

#include "store_bench/bench_timing.h"

#include "loopback/generated_library.h"
#include "runtime/thread_executor.h"
#include "store/library_repository.h"
#include "store/pieced_text.h"
#include "support/child_process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sorvalind;
using namespace sorvalind::bench;
using namespace std::chrono_literals;

// The log a quit found in the middle of a start's refresh.
constexpr std::uintmax_t logBytes = 64u << 20;
// A long list's saved queue.
constexpr std::size_t queueBytes = 6'000'000;

struct Options {
    int songs = 100'000;
    int rounds = 3;
    std::filesystem::path dir;
    // In the process that leaves a log: the store, and the generation its
    // refresh writes.
    std::string leaveLogIn;
    std::string generation;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--songs" && i + 1 < argc) {
            options.songs = std::max(100, std::atoi(argv[++i]));
        } else if (argument == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--dir" && i + 1 < argc) {
            options.dir = argv[++i];
        } else if (argument == "--leave-log" && i + 2 < argc) {
            options.leaveLogIn = argv[++i];
            options.generation = argv[++i];
        } else {
            std::cerr << "usage: log_close_bench [--songs N] [--rounds R] [--dir PATH]\n";
            std::exit(2);
        }
    }
    if (options.dir.empty())
        options.dir = std::filesystem::temp_directory_path() /
                      ("sorvalind-log-close-bench-" + std::to_string(getpid()));
    return options;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Writes the library's pages under `generation` until the log's file holds
// `logBytes` (or the pages end); the log's size then.
std::uintmax_t refresh(LibraryRepository& repository, const std::string& path,
                       const loopback::GeneratedLibrary& library, const std::string& generation) {
    for (int index = 0; index < library.pageCount() && sizeOf(path + "-wal") < logBytes; ++index)
        repository.ingest(library.page(index), generation, "{\"page\":" + std::to_string(index) + "}");
    return sizeOf(path + "-wal");
}

std::string line(const char* what, const Samples& samples) {
    char text[160];
    std::snprintf(text, sizeof text, "  %-52s median %10s  worst %10s\n", what,
                  duration(samples.median()).c_str(), duration(samples.quantile(1.0)).c_str());
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(options.songs));
    SerialQueue mainActor("bench-main");

    if (!options.leaveLogIn.empty()) {
        // Ends as a crash would: no close, nothing of the store torn down.
        LibraryRepository repository(options.leaveLogIn, mainActor);
        const std::uintmax_t size = refresh(repository, options.leaveLogIn, library, options.generation);
        std::printf("%ju\n", size);
        std::fflush(stdout);
        std::_Exit(0);
    }

    std::filesystem::create_directories(options.dir);
    const std::string path = (options.dir / "Library.sqlite").string();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    std::printf("log close benchmark: %d songs in %d pages, a log of %s, %d rounds, in %s\n",
                library.shape().songs, library.pageCount(), mebibytes(logBytes).c_str(), options.rounds,
                options.dir.c_str());
    {
        LibraryRepository repository(path, mainActor);
        for (int index = 0; index < library.pageCount(); ++index)
            repository.ingest(library.page(index), "G0", std::nullopt);
        repository.finishSync("G0");
    }
    std::printf("  library file %s\n", mebibytes(sizeOf(path)).c_str());

    Samples closes, emptyCloses, queueCloses, opens, plainOpens;
    std::uintmax_t closedLog = 0, foundLog = 0, queueLog = 0;
    bool logLeft = false;
    for (int round = 0; round < options.rounds; ++round) {
        // A quit in the middle of a start's refresh.
        {
            auto repository = std::make_unique<LibraryRepository>(path, mainActor);
            closedLog = std::max(closedLog, refresh(*repository, path, library, "C" + std::to_string(round)));
            const auto start = Clock::now();
            repository->close();
            closes.add(secondsSince(start));
            logLeft = logLeft || std::filesystem::exists(path + "-wal");
        }
        {
            auto repository = std::make_unique<LibraryRepository>(path, mainActor);
            const auto start = Clock::now();
            repository->close();
            emptyCloses.add(secondsSince(start));
        }
        // A quit right after a long list started playing: its queue saved.
        {
            auto repository = std::make_unique<LibraryRepository>(path, mainActor);
            PiecedText queue;
            const std::string entry =
                "{\"id\":\"" + std::to_string(round) + "\",\"title\":\"" + std::string(40, 'q') + "\"},";
            while (queue.size() < queueBytes)
                queue.append(entry);
            repository->savePlayback(std::move(queue), std::string("{}"), 0);
            queueLog = std::max(queueLog, sizeOf(path + "-wal"));
            const auto start = Clock::now();
            repository->close();
            queueCloses.add(secondsSince(start));
            logLeft = logLeft || std::filesystem::exists(path + "-wal");
        }
        // The start after a crash in the middle of a refresh.
        {
            const std::filesystem::path scratch = options.dir / "child";
            std::filesystem::create_directories(scratch);
            test::ChildProcess child(
                std::filesystem::read_symlink("/proc/self/exe"),
                {"--songs", std::to_string(options.songs), "--leave-log", path, "L" + std::to_string(round)},
                {}, scratch);
            if (child.wait(30min) != 0) {
                std::cerr << "the process that leaves a log failed:\n" << child.err();
                return 1;
            }
            foundLog = std::max(foundLog, sizeOf(path + "-wal"));
            const auto start = Clock::now();
            auto repository = std::make_unique<LibraryRepository>(path, mainActor);
            opens.add(secondsSince(start));
            logLeft = logLeft || sizeOf(path + "-wal") > 0;
        }
        {
            const auto start = Clock::now();
            auto repository = std::make_unique<LibraryRepository>(path, mainActor);
            plainOpens.add(secondsSince(start));
        }
    }

    std::printf("\nquit in the middle of a refresh: close with a log of %s\n", mebibytes(closedLog).c_str());
    std::printf("%s", line("close, copying the log and removing it", closes).c_str());
    std::printf("%s", line("close with an empty log", emptyCloses).c_str());
    std::printf("\nquit right after a long queue's save: close with a log of %s\n",
                mebibytes(queueLog).c_str());
    std::printf("%s", line("close, copying the log and removing it", queueCloses).c_str());
    std::printf("\nstart after a crash in the middle of a refresh: open with a log of %s\n",
                mebibytes(foundLog).c_str());
    std::printf("%s", line("open, copying the log found and emptying it", opens).c_str());
    std::printf("%s", line("open without a log", plainOpens).c_str());
    std::printf("\nlog left after a close or an open: %s\n", logLeft ? "YES" : "none");
    if (options.dir.filename().string().rfind("sorvalind-log-close-bench-", 0) == 0)
        std::filesystem::remove_all(options.dir);
    return logLeft ? 1 : 0;
}
