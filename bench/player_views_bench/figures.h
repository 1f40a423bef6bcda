#pragma once
// The player views' figures, each printed with its ratio to a floor taken
// in the same run. GUI thread only.

#include "library/song.h"

#include <vector>

namespace sorvalind::bench {

class BenchWorld;

// The queue panel over a queue of all `songs`: publication to painted
// panel, size hints, and covers while scrolling end to end.
void queueFigures(BenchWorld& world, std::vector<Song> songs);
// The downloads page with 2,000 jobs and 20,000 records taken from `songs`.
void downloadsFigures(BenchWorld& world, const std::vector<Song>& songs);
// The player bar's work for one position publication.
void barFigures(BenchWorld& world, const std::vector<Song>& songs);

} // namespace sorvalind::bench
