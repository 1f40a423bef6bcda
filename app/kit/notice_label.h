#pragma once
// A label whose message a screen reader speaks as it appears, once, without
// the keyboard moving. It reads as a notification named by its text: Orca
// (43) speaks an object that becomes showing only when it is a notification,
// and Qt's (6.4) bridge passes no alert on. Qt tells a reader when the label
// shows; a new text while it shows is told as though it had just appeared.
//
// A label that is always there (a status line) is told only when asked: its
// showing with its window or pane is no news, and the reader update filter
// (kit/reader_update_filter.h) keeps it from a reader.
//
// GUI thread only.

#include <QLabel>

class QAccessibleEvent;
class QString;
class QWidget;

namespace sorvalind {

class NoticeLabel : public QLabel {
    Q_OBJECT
public:
    enum class Telling {
        // As it appears, and as a new notice replaces the one shown.
        asShown,
        // Through tellAgain() alone.
        whenAsked,
    };

    explicit NoticeLabel(QWidget* parent = nullptr, Telling telling = Telling::asShown);

    // Shows `notice` verbatim, never as markup; a reader hears a new one
    // while the label shows, unless the label is told only when asked.
    void setNotice(const QString& notice);
    // Tells the notice shown to a reader again, as though it had just
    // appeared: the same words are news again (a failure met anew, a state
    // entered). Nothing while the label is hidden or empty.
    void tellAgain();

    // Whether `event` is a label's showing or hiding that is no news to a
    // reader: one of a label told only when asked, other than its telling.
    static bool isUntoldShowing(const QAccessibleEvent& event);

private:
    const Telling telling_;
    bool tellingNow_ = false;
};

} // namespace sorvalind
