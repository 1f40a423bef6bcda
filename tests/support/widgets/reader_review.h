#pragma once
// A screen reader's review of this program's windows, as a client of the
// accessibility bus makes one (a reader's review mode, an inspector): from
// the application down, a level of the tree at a time, the state, name and
// child count of each object that shows, then its children by number, walk
// after walk. It runs on a thread of its own over a connection of its own,
// so its questions reach the program as a reader's do: between the GUI
// thread's events. Between reading a level and asking for its children it
// waits for the test's go-ahead, as a reader's user takes a moment before
// opening what they read: the test changes the windows meanwhile, so that
// the children are asked for by a count read before the change. An object
// gone between two questions is an answer like any other (an error, a null
// object), not a fault of the review.
//
// Made, driven and ended on the GUI thread, which must keep turning its
// event loop meanwhile (the program answers there). Needs Qt's
// accessibility bridge on the bus (scripts/with-reader).

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace sorvalind::test {

class ReaderReview {
public:
    // Where a review waits: after reading `level` (0 for the application)
    // of walk `walk` (from 0), before asking for that level's children.
    struct Pause {
        int walk = 0;
        int level = 0;
    };

    // Starts reviewing; null when the bridge is not on the bus.
    static std::unique_ptr<ReaderReview> start();
    ~ReaderReview();
    ReaderReview(const ReaderReview&) = delete;
    ReaderReview& operator=(const ReaderReview&) = delete;

    // Where the review waits for the go-ahead, if it does.
    std::optional<Pause> pause() const;
    void goAhead();
    // The walks finished so far, and the questions asked in all.
    int walks() const noexcept { return walks_.load(); }
    int requests() const noexcept { return requests_.load(); }
    // Every name read in the finished walks.
    std::set<QString> names() const;
    // Ends the review at its next question; the GUI thread keeps answering
    // until it has.
    void stop();

private:
    ReaderReview(QString address, QString service);
    void run();
    // Waits for the go-ahead; false when the review is to end.
    bool waitAt(Pause pause);

    const QString address_;
    const QString service_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> walks_{0};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    std::optional<Pause> pause_;
    std::set<QString> names_;
    std::thread thread_;
};

} // namespace sorvalind::test
