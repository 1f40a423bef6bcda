#pragma once
// The arguments of a benchmark that runs the program: the program's path
// first, then, in any order, the number of runs, "--songs N" (at least
// 100) and "--queue" (for a benchmark that has a queue case); what is not
// given keeps its default.

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sorvalind::bench {

struct ProgramArguments {
    int runs = 0;
    int songs = 0;
    bool queue = false;
};

inline ProgramArguments programArguments(int argc, char** argv, ProgramArguments defaults) {
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--songs" && i + 1 < argc)
            defaults.songs = std::max(100, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--queue")
            defaults.queue = true;
        else
            defaults.runs = std::max(1, std::atoi(argv[i]));
    }
    return defaults;
}

} // namespace sorvalind::bench
