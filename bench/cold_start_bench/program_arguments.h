#pragma once
// The arguments of a benchmark that runs the program: the program's path
// first, then, in any order, the number of runs and "--songs N" (at least
// 100); what is not given keeps its default.

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sorvalind::bench {

struct ProgramArguments {
    int runs = 0;
    int songs = 0;
};

inline ProgramArguments programArguments(int argc, char** argv, ProgramArguments defaults) {
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--songs" && i + 1 < argc)
            defaults.songs = std::max(100, std::atoi(argv[++i]));
        else
            defaults.runs = std::max(1, std::atoi(argv[i]));
    }
    return defaults;
}

} // namespace sorvalind::bench
