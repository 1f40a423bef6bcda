#include "library_window/status_news.h"

namespace sorvalind {

void StatusNews::answerRefresh(bool running) noexcept {
    answer_ = running ? Answer::atEnd : Answer::now;
    errorTold_ = false;
}

void StatusNews::errorTold() noexcept {
    errorTold_ = true;
}

bool StatusNews::isNews(const Shown& shown, std::string_view offlineStatus) {
    bool news = false;
    if (offline_.has_value() && *offline_ != shown.offline) {
        news = shown.offline;
        backOnlineUntold_ = !shown.offline;
        // Going offline cancels the refresh to answer, and says why.
        if (shown.offline) answer_ = Answer::none;
    }
    offline_ = shown.offline;
    if (backOnlineUntold_ && shown.status != offlineStatus) {
        backOnlineUntold_ = false;
        news = true;
    }
    if (answer_ == Answer::now) {
        answer_ = Answer::none;
        news = true;
    } else if (answer_ == Answer::atEnd && !shown.syncing) {
        answer_ = Answer::none;
        // The banner told why the refresh failed: the status line, told
        // after it, would cut it short.
        news = news || !errorTold_;
    }
    return news;
}

} // namespace sorvalind
