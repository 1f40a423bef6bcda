/*
 * Presents a QueueState as a flat list of rows and follows each new queue through update(). Each
 * present section (current, manual, context) gets a title row followed by its entries. When the
 * new queue shares the shown queue's entry storage, step() compares rows by entry address from
 * both ends and signals only the changed middle; otherwise the model resets. While rows are being
 * removed or inserted, splice_ makes row() and rowCount() report the half-changed list. Drags
 * carry an entry identifier, and drops become move_ requests rather than edits.
 */
#include "songs/queue_table_model.h"

#include <QMimeData>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace sorvalind {
namespace {

// What a row is while two queues share their entries: a section title (by
// number), or an entry, by its place in the shared list.
struct RowKey {
    // Heading number as keyAt hands it out: 0 for the current section's title, 1 for manual, 2 for
    // context; -1 on entry rows.
    int heading = -1;
    // Compared by address, so two keys match only when both point at the same element of the
    // shared storage, not merely at equal entries.
    const QueueEntry* entry = nullptr;
    // Set only on the current entry's row, so that row never equals a manual or context row even
    // at the same address.
    bool current = false;
    bool operator==(const RowKey&) const = default;
};

// With a current entry, row 0 is its title and row 1 the entry; the manual section starts at
// manualStart() and the context section at contextStart(), each with its title at offset 0 and
// entry i at offset i+1.
RowKey keyAt(const QueueState& queue, const QueueRowLayout& layout, std::size_t position) {
    if (layout.current && position < 2) return position == 0 ? RowKey{0} : RowKey{-1, queue.current, true};
    if (layout.manual && position < layout.contextStart()) {
        const std::size_t at = position - layout.manualStart();
        return at == 0 ? RowKey{1} : RowKey{-1, &queue.manual[at - 1], false};
    }
    const std::size_t at = position - layout.contextStart();
    return at == 0 ? RowKey{2} : RowKey{-1, &queue.context[at - 1], false};
}

// Whether the two queues show equal rows, read where they lie.
bool showSameRows(const QueueState& a, const QueueState& b) {
    const QueueRowLayout layout = QueueRowLayout::of(a);
    const QueueRowLayout other = QueueRowLayout::of(b);
    // Sections that differ in presence or size never show equal rows, and equal sizes make the
    // element-wise comparisons below line up.
    if (layout.current != other.current || layout.manual != other.manual || layout.context != other.context)
        return false;
    // The layouts agree on current here, so when a has one so does b; entries are compared by
    // value here, unlike RowKey.
    if (a.current && !(*a.current == *b.current)) return false;
    return a.manual == b.manual && a.context == b.context;
}

} // namespace

QueueTableModel::QueueTableModel(Move move, QObject* parent)
    : QAbstractListModel(parent), move_(std::move(move)) {}

// A step or a silent follow is tried only when nothing else that affects drawing changed; a
// different offline flag or downloaded set always resets.
bool QueueTableModel::update(const QueueState& queue, bool offline, const std::set<std::string>& downloaded) {
    if (loaded_ && offline == offline_ && downloaded == downloaded_) {
        // step() answers only for queues that share the shown entries' storage, and its answer is
        // final.
        if (const auto stepped = step(queue)) return *stepped;
        if (showSameRows(shown_, queue)) {
            // The same rows from other entries' list: the model follows the
            // new list without telling the view.
            adopt(queue);
            return false;
        }
    }
    beginResetModel();
    offline_ = offline;
    if (downloaded != downloaded_) downloaded_ = downloaded;
    adopt(queue);
    endResetModel();
    return true;
}

// Returns none unless the new queue has the same order and the very same entry storage, since
// RowKey compares addresses and would otherwise match nothing.
std::optional<bool> QueueTableModel::step(const QueueState& queue) {
    if (queue.order() != shown_.order() || queue.entries().data() != shown_.entries().data() ||
        queue.entries().size() != shown_.entries().size())
        return std::nullopt;
    const QueueRowLayout before = layout_;
    const QueueRowLayout after = QueueRowLayout::of(queue);
    const std::size_t oldCount = before.size();
    const std::size_t newCount = after.size();
    // Both contexts end where the list ends: their common tail is the same
    // rows, found without reading them.
    std::size_t suffix = std::min(before.context, after.context);
    const std::size_t shorter = std::min(oldCount, newCount);
    // Widens the shared tail row by row from the end, each key read through its own queue's
    // layout.
    while (suffix < shorter &&
           keyAt(shown_, before, oldCount - 1 - suffix) == keyAt(queue, after, newCount - 1 - suffix))
        ++suffix;
    std::size_t prefix = 0;
    // The prefix stops before the tail, so no row is counted in both.
    while (prefix < shorter - suffix && keyAt(shown_, before, prefix) == keyAt(queue, after, prefix))
        ++prefix;
    // Example: 6 old rows and 5 new with a shared tail of 2 and a prefix of 1 give first 1,
    // oldChanged 3 and newChanged 2; row 3 is removed, then rows 1 and 2 get dataChanged.
    const auto first = static_cast<int>(prefix);
    const auto oldChanged = static_cast<int>(oldCount - suffix - prefix);
    const auto newChanged = static_cast<int>(newCount - suffix - prefix);
    // The rows beyond the shorter of the two changed runs go or come
    // first, the others keep their old values meanwhile; then those take
    // the new values.
    if (oldChanged != newChanged) {
        const int at = first + std::min(oldChanged, newChanged);
        const int extra = std::abs(oldChanged - newChanged);
        if (oldChanged > newChanged) {
            beginRemoveRows({}, at, at + extra - 1);
            // splice_ is set only after beginRemoveRows, so the view reads the old rows until then
            // and the shortened list from endRemoveRows on.
            splice_ = Splice{queue, static_cast<std::size_t>(at), static_cast<std::size_t>(extra), 0};
            endRemoveRows();
        } else {
            beginInsertRows({}, at, at + extra - 1);
            // The inserted rows are read from the incoming queue at the same positions, the last
            // extra rows of its changed run.
            splice_ = Splice{queue, static_cast<std::size_t>(at), 0, static_cast<std::size_t>(extra)};
            endInsertRows();
        }
        // Cleared before adopt(), after which shown_ alone holds the new rows.
        splice_.reset();
    }
    adopt(queue);
    if (const int kept = std::min(oldChanged, newChanged); kept > 0)
        emit dataChanged(index(first), index(first + kept - 1));
    // False when every row matched, so nothing was signalled.
    return oldChanged > 0 || newChanged > 0;
}

// Must run whenever shown_ changes, since layout_, currentID_ and headings_ are all derived from
// it.
void QueueTableModel::adopt(const QueueState& queue) {
    QueueState replaced = std::exchange(shown_, queue);
    // Only a queue with other storage is handed to release; one sharing the new queue's storage is
    // simply dropped here.
    if (release && replaced.entries().data() != shown_.entries().data()) release(std::move(replaced));
    layout_ = QueueRowLayout::of(queue);
    loaded_ = true;
    currentID_ = queue.current ? std::optional(queue.current->id) : std::nullopt;
    headings_.clear();
    if (layout_.current) headings_.push_back(0);
    if (layout_.manual) headings_.push_back(static_cast<int>(layout_.manualStart()));
    if (layout_.context) headings_.push_back(static_cast<int>(layout_.contextStart()));
}

std::optional<QueueRow> QueueTableModel::row(int position) const {
    if (position < 0) return std::nullopt;
    auto at = static_cast<std::size_t>(position);
    // During a step, positions past the changed area shift by inserted minus removed into shown_,
    // and positions inside an insertion read the incoming queue; e.g. with 1 row removed at 3,
    // position 3 reads shown_ row 4.
    if (splice_) {
        if (at >= splice_->at + splice_->inserted)
            at = at - splice_->inserted + splice_->removed;
        else if (at >= splice_->at)
            return queueRow(splice_->incoming, at);
    }
    return queueRow(shown_, at);
}

bool QueueTableModel::isAvailable(const Song& song) const {
    return !offline_ || downloaded_.contains(song.id);
}

int QueueTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // inserted - removed may wrap as size_t, but added to size() it still yields size() - removed;
    // e.g. 6 + (0 - 1) gives 5.
    const std::size_t count = layout_.size() + (splice_ ? splice_->inserted - splice_->removed : 0);
    return static_cast<int>(count);
}

QVariant QueueTableModel::data(const QModelIndex& index, int role) const {
    const std::optional<QueueRow> shown = row(index.row());
    // Only the display and accessible text roles carry text; every other role, and rows past the
    // end, give an empty QVariant.
    if (!shown || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    if (shown->isHeading()) return QString::fromStdString(*shown->heading);
    const Song& song = *shown->entry->song;
    QString text = QString::fromStdString(song.title);
    if (role == Qt::AccessibleTextRole) {
        // Screen readers also hear the artists and whether this is the current entry; the display
        // role shows the title alone.
        text += QStringLiteral(", ") + QString::fromStdString(song.artistNames());
        if (shown->current) text += QStringLiteral(", Now playing");
    }
    return text;
}

Qt::ItemFlags QueueTableModel::flags(const QModelIndex& index) const {
    // Drops between rows arrive with the root as parent, so the root must accept drops; dropTarget
    // decides on each one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    const std::optional<QueueRow> shown = row(index.row());
    if (!shown) return Qt::NoItemFlags;
    // Drop-enabled so that a drop on a heading names the heading (and is
    // refused) rather than the row beside it.
    if (shown->isHeading()) return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList QueueTableModel::mimeTypes() const {
    return {QString::fromLatin1(dragType)};
}

QMimeData* QueueTableModel::mimeData(const QModelIndexList& indexes) const {
    // Only the first song row of the list is carried; headings are skipped, and nullptr means
    // nothing draggable was given.
    for (const QModelIndex& index : indexes) {
        const std::optional<QueueRow> shown = row(index.row());
        if (!shown || shown->isHeading()) continue;
        // Ownership passes to the caller, as Qt's mimeData contract has it.
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(dragType), QByteArray::fromStdString(shown->entry->id));
        return data;
    }
    return nullptr;
}

std::optional<std::string> QueueTableModel::draggedID(const QMimeData* data) const {
    if (!data || !data->hasFormat(QString::fromLatin1(dragType))) return std::nullopt;
    // Trimmed and parsed as a UUID, so braces or lower case in the dropped text still yield the
    // upper-case form entries use.
    const QUuid uuid =
        QUuid::fromString(QString::fromUtf8(data->data(QString::fromLatin1(dragType))).trimmed());
    if (uuid.isNull()) return std::nullopt;
    // Entries are made with upper-case identifiers.
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::optional<int> QueueTableModel::dropTarget(const QMimeData* data, int row,
                                               const QModelIndex& parent) const {
    // A row of 0 or more is a drop between rows, landing above that row; -1 with a valid parent is
    // a drop on that item; neither gives -1, which row() rejects.
    const int target = row >= 0 ? row : (parent.isValid() ? parent.row() : -1);
    const std::optional<QueueRow> shown = this->row(target);
    // The current entry can be neither the target nor, below, the dragged entry.
    if (!shown || shown->isHeading() || shown->entry->id == currentID_) return std::nullopt;
    const std::optional<std::string> dragged = draggedID(data);
    if (!dragged || dragged == currentID_) return std::nullopt;
    auto named = [&](const QueueEntry& entry) { return entry.id == *dragged; };
    // Only identifiers of entries in the shown queue's manual or context lists may be moved.
    const bool known = std::any_of(shown_.manual.begin(), shown_.manual.end(), named) ||
                       std::any_of(shown_.context.begin(), shown_.context.end(), named);
    if (!known) return std::nullopt;
    return target;
}

bool QueueTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                      const QModelIndex& parent) const {
    return action == Qt::MoveAction && dropTarget(data, row, parent).has_value();
}

bool QueueTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                   const QModelIndex& parent) {
    if (action != Qt::MoveAction) return false;
    const std::optional<int> target = dropTarget(data, row, parent);
    if (!target) return false;
    // Both dereferences hold, since dropTarget succeeded only with a parsed identifier and a
    // target that is an entry row.
    const std::string dragged = *draggedID(data);
    const std::string before = this->row(*target)->entry->id;
    // Dropping an entry above itself changes nothing.
    if (dragged == before) return false;
    if (move_) move_(dragged, before);
    return true;
}

} // namespace sorvalind
