#pragma once
// Plays an album from its first song: its stored songs in disc and track
// order, read on the store's queue, then handed to playback when the list is
// not empty. The model is held weakly, so a model replaced meanwhile plays
// nothing; a failed read goes to the model's error. `finished` runs last,
// whatever happened; a caller that may be gone by then holds itself weakly.
//
// GUI thread only (the GUI thread is the model's main actor).

#include "library/album.h"

#include <functional>
#include <memory>

namespace sorvalind {

class AppModel;

void playAlbum(const std::shared_ptr<AppModel>& model, const Album& album,
               std::function<void()> finished = {});

} // namespace sorvalind
