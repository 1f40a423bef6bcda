#pragma once
// The search page's list of results. It selects nothing, and a list view
// starts drags only from a selection, so this one starts them itself from
// the row the mouse pressed: a song row drags what the results model gives
// for it (the song's id as plain text, which the sidebar's playlists take);
// other rows drag nothing. A press that became a drag is no click. A
// screen reader is told of the rows whose text changed in place. The
// keyboard comes in on a result the user can see, never on a header, which
// shows no mark of it and opens nothing.
//
// GUI thread only.

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>

namespace sorvalind {

class SearchResultsList final : public QListView {
    Q_OBJECT

public:
    explicit SearchResultsList(QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QPersistentModelIndex pressed_;
    QPoint pressedAt_;
    bool dragged_ = false;
};

} // namespace sorvalind
