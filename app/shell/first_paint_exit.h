#pragma once
// A switch for the start-up benchmark only: with SORVALIND_EXIT_AFTER_FIRST_PAINT
// set, the process reports the first paint of its home page with the
// library's rows in it on standard output ("first-paint home <steady clock
// in ns> <resident bytes>") and ends at once, without the quit path. With
// the value "tour" it goes on before ending: the "Albums" page until its
// grid paints, then the search "a" until its results paint, reporting each
// the same way ("first-paint albums …", "first-paint search …"). With the
// value "stay" it reports the home page and runs on, for a benchmark that
// then quits it as a user does.
//
// GUI thread only; start() once the main window is shown.

#include <QObject>

#include <memory>

namespace sorvalind {

class AppCoordinator;

class FirstPaintExit final : public QObject {
public:
    static constexpr const char* variable = "SORVALIND_EXIT_AFTER_FIRST_PAINT";

    // Watches the paints when the variable is set; otherwise does nothing.
    static void startIfConfigured(std::shared_ptr<AppCoordinator> coordinator);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Stage { home, albums, search };
    enum class After { exit, tour, stay };

    FirstPaintExit(std::shared_ptr<AppCoordinator> coordinator, After after, QObject* parent);
    bool painted(QObject* watched) const;
    void report();

    std::weak_ptr<AppCoordinator> coordinator_;
    After after_;
    Stage stage_ = Stage::home;
    bool reporting_ = false;
};

} // namespace sorvalind
