#pragma once
// The queue table's rows as a Qt model. It never edits its rows itself: a
// drop asks the controller to move the entry (through `move`), and the rows
// change only when the controller's next queue arrives through update().
// Qt's own row removal after a move drag finds no removeRows/moveRows here.
//
// A drag carries the entry's identifier as "text/plain". A drop lands above
// its target row: Above and On name that row, Below the next one; past the
// last row, on a heading, on the current entry, or with text that is no
// identifier of a shown entry other than the current one, it is refused.
//
// GUI thread only.

#include "songs/queue_rows.h"

#include <QAbstractListModel>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvalind {

class QueueTableModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Move = std::function<void(const std::string& id, const std::string& before)>;
    static constexpr const char* dragType = "text/plain";

    explicit QueueTableModel(Move move, QObject* parent = nullptr);

    // Follows the queue. A step through the same entries (the next or the
    // previous song) changes only the rows that differ, in constant time
    // whatever the queue's length; other changes of the shown entries, the
    // offline flag or the downloaded set reload (a reset). True when any row
    // changed. The model keeps a copy of the queue, which shares its
    // entries, and reads its rows from it.
    bool update(const QueueState& queue, bool offline, const std::set<std::string>& downloaded);
    // Takes the queue shown before, when it was replaced: it may hold the
    // last copy of a library-sized list, which is then freed where this
    // hands it. None: it is freed here.
    std::function<void(QueueState)> release;

    // The row at `position`; none past the end.
    std::optional<QueueRow> row(int position) const;
    const std::optional<std::string>& currentID() const noexcept { return currentID_; }
    // The rows of the section titles (at most three).
    const std::vector<int>& headingRows() const noexcept { return headings_; }
    int manualCount() const noexcept { return static_cast<int>(layout_.manual); }
    // Drawn faded: offline and not downloaded.
    bool isAvailable(const Song& song) const;
    // The row a drop lands above, or none when it is refused.
    std::optional<int> dropTarget(const QMimeData* data, int row, const QModelIndex& parent) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    std::optional<std::string> draggedID(const QMimeData* data) const;

    void adopt(const QueueState& queue);
    // Changes only the rows between the ones both queues share at the
    // start and at the end; false when the queues do not share entries.
    std::optional<bool> step(const QueueState& queue);

    // While rows go or come in a step: the shown rows with `removed` rows
    // at `at` left out, or the incoming queue's `inserted` rows put in.
    struct Splice {
        QueueState incoming;
        std::size_t at = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
    };

    Move move_;
    QueueState shown_;
    std::optional<Splice> splice_;
    QueueRowLayout layout_;
    bool loaded_ = false;
    std::vector<int> headings_;
    std::optional<std::string> currentID_;
    bool offline_ = false;
    std::set<std::string> downloaded_;
};

} // namespace sorvalind
