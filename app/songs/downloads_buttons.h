#pragma once
// The downloads list paints its rows' buttons; these are the keyboard's and
// the screen reader's way to them: one focusable, named button over each
// painted button of the rows in view, which Tab reaches in row order and
// Space presses. They draw nothing but their focus frame and let the
// pointer through to the list, which handles clicks itself. Only the rows
// in view have them, so a list of thousands holds a screenful of buttons,
// and a progress tick, which changes no button, leaves them alone.
//
// They sit beside the list, not inside it, so that the accessible tree
// shows them as the page's buttons rather than as hidden parts of a cell.
//
// GUI thread only.

#include "songs/downloads_delegate.h"

#include <QAbstractButton>
#include <QObject>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {

class DownloadsList;

// One stand-in: pressed by the keyboard or the accessibility action, it
// runs the painted button it covers.
class DownloadsRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    DownloadsRowButton(DownloadsList& list, DownloadsHit kind, QWidget* parent);
    DownloadsHit kind() const noexcept { return kind_; }
    int row() const noexcept { return row_; }
    void setRow(int row) noexcept { row_ = row; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    DownloadsList& list_;
    DownloadsHit kind_;
    int row_ = -1;
};

class DownloadsButtons final : public QObject {
    Q_OBJECT
public:
    explicit DownloadsButtons(DownloadsList& list);

    // The stand-ins of the rows in view, in row and then button order.
    std::vector<DownloadsRowButton*> buttons() const;
    // Places them now rather than at the next turn of the event loop.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    QWidget* layer() const;

    DownloadsList& list_;
    // By row identity and button.
    std::map<std::pair<std::string, DownloadsHit>, DownloadsRowButton*> buttons_;
    bool scheduled_ = false;
};

// The accessible name of a painted button of the downloads list.
QString downloadsButtonName(DownloadsHit kind);

} // namespace sorvalind
