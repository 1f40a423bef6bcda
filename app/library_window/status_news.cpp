#include "library_window/status_news.h"

namespace sorvalind {

void StatusNews::refreshAsked(bool running) noexcept {
    answerNow_ = !running;
}

bool StatusNews::isNews(const Shown& shown, std::string_view offlineStatus) {
    bool news = false;
    if (offline_.has_value() && *offline_ != shown.offline) {
        news = shown.offline;
        backOnlineUntold_ = !shown.offline;
    }
    offline_ = shown.offline;
    if (backOnlineUntold_ && shown.status != offlineStatus) {
        backOnlineUntold_ = false;
        news = true;
    }
    if (answerNow_) {
        answerNow_ = false;
        news = true;
    }
    return news;
}

} // namespace sorvalind
