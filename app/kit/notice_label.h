#pragma once
// A label whose message a screen reader speaks as it appears, once, without
// the keyboard moving. It reads as a notification named by its text: Orca
// (43) speaks an object that becomes showing only when it is a notification,
// and Qt's (6.4) bridge passes no alert on. Qt tells a reader when the label
// shows; a new text while it shows is told as though it had just appeared.
//
// GUI thread only.

#include <QLabel>

class QString;
class QWidget;

namespace sorvalind {

class NoticeLabel : public QLabel {
    Q_OBJECT
public:
    explicit NoticeLabel(QWidget* parent = nullptr);

    // Shows `notice` verbatim, never as markup; a reader hears a new one
    // while the label shows.
    void setNotice(const QString& notice);
};

} // namespace sorvalind
