/*
 * Reads one album's songs on the repository's executor, then handles the outcome on the GUI
 * executor through runOn's work and continuation pair. Only a model that is still alive and not
 * shutting down acts on it; finished is called after that, in every case.
 */
#include "library_window/play_album.h"

#include "kit/gui_executor.h"
#include "model/app_model.h"
#include "runtime/async_call.h"

namespace sorvalind {

void playAlbum(const std::shared_ptr<AppModel>& model, const Album& album, std::function<void()> finished) {
    // Without a model nothing is read, yet finished still runs.
    if (!model) {
        if (finished) finished();
        return;
    }
    LibraryRepository& repository = model->repository();
    runOn(
        repository.executor(), guiExecutor(),
        // The store orders one album's songs by disc and track whatever the sort.
        [&repository, id = album.id] { return repository.songs("", SongSort::title, false, id); },
        [weak = std::weak_ptr<AppModel>(model),
         finished = std::move(finished)](Outcome<std::vector<Song>> outcome) {
            auto model = weak.lock();
            if (model && !model->isShuttingDown()) {
                if (!outcome.hasValue())
                    model->reportError(outcome.error());
                else if (!outcome.get().empty())
                    model->playback().play(outcome.get(), std::nullopt, std::nullopt, std::nullopt);
            }
            if (finished) finished();
        });
}

} // namespace sorvalind
