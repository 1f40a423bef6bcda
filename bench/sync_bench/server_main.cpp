// The fake server of the synchronisation benchmark, in a process of its own
// so that its library does not count in the client's memory: serves the
// generated library of the size given on the command line, prints its port
// on one line, and stops when its standard input closes.

#include "loopback/generated_library.h"
#include "sync_bench/server_side.h"

#include <cstdlib>

using namespace sorvalind;

int main(int argc, char** argv) {
    const int songs = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(songs));
    const auto server = bench::generatedServer(library);
    return bench::serveUntilInputCloses(*server);
}
