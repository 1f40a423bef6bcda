#pragma once
// The message above the page: the model's error, or else the playback
// error. "Dismiss error" clears the model's error (and its connection
// error); the playback error belongs to the engine, which clears it itself,
// so the button is offered only for the model's.
//
// To a screen reader it is an alert named by its message, which holds the
// message as a notification: a reader speaks each new message once, as it
// appears or replaces the one shown, and the keyboard stays where it was.
//
// It takes its room above the page, so showing or hiding it moves the page's
// rows. While the pointer acts on the window (a button held, or a press
// less than a double-click interval ago) a change waits, so that the second
// click of a double-click lands on the row the first one hit.
//
// GUI thread only.

#include <QElapsedTimer>
#include <QWidget>

#include <optional>
#include <string>

class QTimer;
class QToolButton;

namespace sorvalind {

class NoticeLabel;

struct BannerMessage {
    std::string text;
    // The model's error, which the user can dismiss.
    bool dismissable = false;
    friend bool operator==(const BannerMessage&, const BannerMessage&) = default;
};

std::optional<BannerMessage> bannerMessage(const std::optional<std::string>& modelError,
                                           const std::optional<std::string>& playbackError);

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    ~ErrorBanner() override;

    // Hides the banner for none.
    void present(const std::optional<BannerMessage>& message);
    // A message shown anew: in the same words as the one showing, a reader
    // is told it again (a user who asked again hears the answer again);
    // another is told as present() shows it.
    void tellAgain(const QString& message);
    QString text() const;
    // The message shown, also while the window is hidden; empty for none.
    QString message() const;
    QToolButton* dismissButton() const noexcept { return dismiss_; }
    // Whether a change is waiting for the pointer.
    bool isHolding() const noexcept { return shown_ != wanted_; }

signals:
    void dismissed();

private:
    // The application's rule "the error banner waits for the pointer".
    void notePointer(QObject* watched, const QEvent& event);
    bool pointerBusy() const;
    void apply(const std::optional<BannerMessage>& message);

    NoticeLabel* message_;
    QToolButton* dismiss_;
    std::optional<BannerMessage> shown_;
    std::optional<BannerMessage> wanted_;
    // The pointer's buttons held in this window, and since its last press
    // or release there.
    Qt::MouseButtons held_ = Qt::NoButton;
    QElapsedTimer sincePointer_;
    QTimer* hold_;
};

} // namespace sorvalind
