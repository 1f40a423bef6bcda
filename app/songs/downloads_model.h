#pragma once
// The downloads page's rows, flat: while there are jobs, the "Transfers"
// heading, the "Cancel All Transfers" row and one row per job; then the
// "Available offline" heading and one row per record.
//
// The manager republishes its jobs on every progress tick, so the rows
// change as little as they can, jobs and records each on their own: the
// same identifiers in the same order give dataChanged for the rows whose
// values changed, found in one pass and copied alone; one job leaving (a
// finished or cancelled download) removes its row (and the transfer rows
// with the last job); one record arriving inserts its row; anything else
// resets the model.
//
// GUI thread only.

#include "downloads/download_job.h"
#include "library/download_record.h"

#include <QAbstractListModel>

#include <vector>

namespace sorvalind {

class DownloadsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { transfersHeading, cancelAll, job, offlineHeading, record };
    // The role a job's dataChanged names when only its transfer figures
    // moved on (bytes received, bytes expected, the fraction done), so
    // that a view repaints its status line and bar alone. Its data is the
    // fraction done. The display role comes with it where the status line
    // reads otherwise (more bytes received), so that a screen reader is
    // told the row's new text, and on that tick alone.
    static constexpr int progressRole = Qt::UserRole + 1;
    // Whether a dataChanged with `roles` is such a tick.
    static bool isTick(const QList<int>& roles);
    struct Row {
        Kind kind;
        // Index into jobs() or records() for those kinds.
        std::size_t item = 0;
    };

    explicit DownloadsModel(QObject* parent = nullptr);

    void setJobs(const std::vector<DownloadJob>& jobs);
    void setRecords(const std::vector<DownloadRecord>& records);
    // Both, as the manager publishes them.
    void setContents(const std::vector<DownloadJob>& jobs, const std::vector<DownloadRecord>& records);

    const std::vector<DownloadJob>& jobs() const noexcept { return jobs_; }
    // A job whose length is not known yet: its bar sweeps.
    static bool isIndeterminate(const DownloadJob& job);
    // How many jobs are so, kept as the jobs change: a list of thousands is
    // not walked on every tick.
    std::size_t indeterminateJobs() const noexcept { return indeterminate_; }
    const std::vector<DownloadRecord>& records() const noexcept { return records_; }
    std::optional<Row> row(int position) const;
    const DownloadJob* job(int position) const;
    const DownloadRecord* record(int position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // After each setJobs, whatever it changed.
    void jobsPublished();

private:
    int jobRow(std::size_t job) const { return 2 + static_cast<int>(job); }
    int recordRow(std::size_t record) const;
    void applyJobs(const std::vector<DownloadJob>& jobs);
    // Takes `now` for the job at `at` and says which of its parts changed.
    void changeJob(std::size_t at, const DownloadJob& now);

    std::vector<DownloadJob> jobs_;
    std::size_t indeterminate_ = 0;
    std::vector<DownloadRecord> records_;
};

} // namespace sorvalind
