/*
 * Turns the lists of transfer jobs and offline records into one flat list of rows with headings,
 * and tells the view as little as possible of each new publication. The new list is compared with
 * the shown one: values changed in place become per-row dataChanged, one job gone becomes a row
 * removal, one record arrived becomes an insertion, anything else resets the model. A job whose
 * transfer figures alone moved is updated in place and reported with progressRole, which the list
 * treats as a tick. A count of indeterminate jobs is kept in step with the jobs.
 */
#include "songs/downloads_model.h"

#include <algorithm>

namespace sorvalind {

namespace {

// Items are the same when song and quality match, so one song in two qualities makes two items.
bool sameItem(const DownloadJob& a, const DownloadJob& b) {
    return a.quality == b.quality && a.song.id == b.song.id;
}

bool sameItem(const DownloadRecord& a, const DownloadRecord& b) {
    return a.quality == b.quality && a.song.id == b.song.id;
}

// The position at which `shorter` lacks one item of `longer`, when it is
// `longer` with exactly one item left out (by identifier).
template <class T>
std::optional<std::size_t> oneLeftOut(const std::vector<T>& longer, const std::vector<T>& shorter) {
    // For longer A,B,C and shorter A,C the first loop stops at 1 and the second finds longer[2]
    // matching shorter[1], giving 1; one item against an empty list gives 0.
    if (longer.size() != shorter.size() + 1) return std::nullopt;
    std::size_t at = 0;
    while (at < shorter.size() && sameItem(longer[at], shorter[at]))
        ++at;
    for (std::size_t rest = at; rest < shorter.size(); ++rest)
        if (!sameItem(longer[rest + 1], shorter[rest])) return std::nullopt;
    return at;
}

// The positions whose values changed when `now` has the identifiers of
// `shown` in the same order; none when it has not.
template <class T>
std::optional<std::vector<std::size_t>> changedInPlace(const std::vector<T>& shown,
                                                       const std::vector<T>& now) {
    if (shown.size() != now.size()) return std::nullopt;
    std::vector<std::size_t> changed;
    for (std::size_t at = 0; at < now.size(); ++at) {
        // Equal values are the same item: most rows are, and are compared once.
        if (shown[at] == now[at]) continue;
        // A differing identifier means items moved, arrived or left, which the callers handle
        // another way; equal lists give an empty set of changes.
        if (!sameItem(shown[at], now[at])) return std::nullopt;
        changed.push_back(at);
    }
    return changed;
}

// Whether the two differ in their transfer figures alone.
bool onlyProgressDiffers(const DownloadJob& shown, const DownloadJob& now) {
    // Every field but progress, receivedBytes and expectedBytes is compared; those three are what
    // changeJob copies after this check.
    return shown.status == now.status && shown.error == now.error && shown.quality == now.quality &&
           shown.resumeAutomatically == now.resumeAutomatically && shown.song == now.song;
}

} // namespace

DownloadsModel::DownloadsModel(QObject* parent) : QAbstractListModel(parent) {}

int DownloadsModel::recordRow(std::size_t record) const {
    // With jobs the rows are the Transfers heading, Cancel All, the jobs, then the Available
    // offline heading, so with 2 jobs record 0 is row 5; with none the offline heading is row 0
    // and record 0 is row 1.
    return (jobs_.empty() ? 1 : 3 + static_cast<int>(jobs_.size())) + static_cast<int>(record);
}

int DownloadsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return recordRow(records_.size());
}

std::optional<DownloadsModel::Row> DownloadsModel::row(int position) const {
    if (position < 0 || position >= rowCount()) return std::nullopt;
    if (!jobs_.empty()) {
        if (position == 0) return Row{Kind::transfersHeading};
        if (position == 1) return Row{Kind::cancelAll};
        // Jobs begin at row 2, after the heading and Cancel All.
        if (position < jobRow(jobs_.size())) return Row{Kind::job, static_cast<std::size_t>(position - 2)};
    }
    const int heading = recordRow(0) - 1;
    if (position == heading) return Row{Kind::offlineHeading};
    return Row{Kind::record, static_cast<std::size_t>(position - heading - 1)};
}

const DownloadJob* DownloadsModel::job(int position) const {
    const auto shown = row(position);
    return shown && shown->kind == Kind::job ? &jobs_[shown->item] : nullptr;
}

const DownloadRecord* DownloadsModel::record(int position) const {
    const auto shown = row(position);
    return shown && shown->kind == Kind::record ? &records_[shown->item] : nullptr;
}

QVariant DownloadsModel::data(const QModelIndex& index, int role) const {
    const auto shown = row(index.row());
    // Progress is answered for job rows before the role filter, which gives the same text for
    // display and accessibility.
    if (shown && shown->kind == Kind::job && role == progressRole) return jobs_[shown->item].progress;
    if (!shown || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    switch (shown->kind) {
    case Kind::transfersHeading:
        return QStringLiteral("Transfers");
    case Kind::cancelAll:
        return QStringLiteral("Cancel All Transfers");
    case Kind::offlineHeading:
        return QStringLiteral("Available offline");
    case Kind::job: {
        const DownloadJob& job = jobs_[shown->item];
        return QString::fromStdString(
            job.song.title + ", " +
            (job.error ? *job.error : job.quality.label() + " · " + job.statusDescription()));
    }
    case Kind::record: {
        const DownloadRecord& record = records_[shown->item];
        return QString::fromStdString(record.song.title + ", " + record.song.artistNames() + " · " +
                                      record.quality.label());
    }
    }
    return {};
}

Qt::ItemFlags DownloadsModel::flags(const QModelIndex& index) const {
    const auto shown = row(index.row());
    if (!shown) return Qt::NoItemFlags;
    // Headings and Cancel All cannot be selected.
    if (shown->kind == Kind::job || shown->kind == Kind::record)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool DownloadsModel::isTick(const QList<int>& roles) {
    // An empty role list, meaning every role changed, is never a tick.
    return roles.contains(progressRole) && std::all_of(roles.begin(), roles.end(), [](int role) {
               return role == progressRole || role == Qt::DisplayRole;
           });
}

bool DownloadsModel::isIndeterminate(const DownloadJob& job) {
    return job.status == DownloadJob::downloading && !job.expectedBytes;
}

void DownloadsModel::changeJob(std::size_t at, const DownloadJob& now) {
    // The new state is added before the old one is taken off, so the unsigned count never drops
    // below zero in between.
    indeterminate_ += static_cast<std::size_t>(isIndeterminate(now));
    indeterminate_ -= static_cast<std::size_t>(isIndeterminate(jobs_[at]));
    const QModelIndex changed = index(jobRow(at));
    // Any other change replaces the whole job and reports no roles, so the list handles it as a
    // full row change.
    if (!onlyProgressDiffers(jobs_[at], now)) {
        jobs_[at] = now;
        emit dataChanged(changed, changed);
        return;
    }
    // The song and the rest are equal: copying them would cost more than
    // the tick's other work.
    const bool retold = jobs_[at].receivedBytes != now.receivedBytes &&
                        jobs_[at].statusDescription() != now.statusDescription();
    jobs_[at].progress = now.progress;
    jobs_[at].receivedBytes = now.receivedBytes;
    jobs_[at].expectedBytes = now.expectedBytes;
    // A field the check above misses would be lost here.
    Q_ASSERT(jobs_[at] == now);
    if (retold)
        emit dataChanged(changed, changed, {progressRole, Qt::DisplayRole});
    else
        emit dataChanged(changed, changed, {progressRole});
}

void DownloadsModel::setJobs(const std::vector<DownloadJob>& jobs) {
    applyJobs(jobs);
    // Emitted after the rows are settled, so listeners read a current indeterminate count.
    emit jobsPublished();
}

void DownloadsModel::applyJobs(const std::vector<DownloadJob>& jobs) {
    if (const auto changed = changedInPlace(jobs_, jobs)) {
        for (std::size_t at : *changed)
            changeJob(at, jobs[at]);
        return;
    }
    if (const auto left = oneLeftOut(jobs_, jobs)) {
        // Removing the last job removes three rows: with 1 job the records start at row 4 and with
        // none at row 1, so the heading, Cancel All and the job all go.
        if (jobs.empty())
            beginRemoveRows({}, 0, 2);
        else
            beginRemoveRows({}, jobRow(*left), jobRow(*left));
        // The count is taken from the job before it is erased.
        indeterminate_ -= static_cast<std::size_t>(isIndeterminate(jobs_[*left]));
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(*left));
        endRemoveRows();
        // The rows that stay may have moved on in the same tick.
        for (std::size_t at = 0; at < jobs.size(); ++at)
            if (!(jobs_[at] == jobs[at])) changeJob(at, jobs[at]);
        return;
    }
    beginResetModel();
    jobs_ = jobs;
    // A reset counts the indeterminate jobs afresh.
    indeterminate_ = static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), &isIndeterminate));
    endResetModel();
}

void DownloadsModel::setRecords(const std::vector<DownloadRecord>& records) {
    if (const auto changed = changedInPlace(records_, records)) {
        for (std::size_t at : *changed) {
            records_[at] = records[at];
            emit dataChanged(index(recordRow(at)), index(recordRow(at)));
        }
        return;
    }
    // The arguments are swapped here: the new list is the longer one, so the result is where a
    // record arrived.
    if (const auto arrived = oneLeftOut(records, records_)) {
        bool kept = true;
        // oneLeftOut matched identifiers only; every shown record must also keep its value,
        // skipping the new one, or the list is reset instead.
        for (std::size_t at = 0; at < records_.size() && kept; ++at)
            kept = records_[at] == records[at < *arrived ? at : at + 1];
        if (kept) {
            const int inserted = recordRow(*arrived);
            beginInsertRows({}, inserted, inserted);
            records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(*arrived), records[*arrived]);
            endInsertRows();
            return;
        }
    }
    // Any other difference, a removed record included, resets the model.
    beginResetModel();
    records_ = records;
    endResetModel();
}

void DownloadsModel::setContents(const std::vector<DownloadJob>& jobs,
                                 const std::vector<DownloadRecord>& records) {
    // Jobs go first, since record rows are counted after the jobs' rows.
    setJobs(jobs);
    setRecords(records);
}

} // namespace sorvalind
