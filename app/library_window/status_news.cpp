#include "library_window/status_news.h"

namespace sorvalind {

void StatusNews::refreshAsked(bool running) noexcept {
    answerNow_ = !running;
}

bool StatusNews::isNews(const Shown& shown) {
    bool news = offline_ == false && shown.offline;
    offline_ = shown.offline;
    if (answerNow_) {
        answerNow_ = false;
        news = true;
    }
    return news;
}

} // namespace sorvalind
