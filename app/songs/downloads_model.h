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
    const std::vector<DownloadRecord>& records() const noexcept { return records_; }
    std::optional<Row> row(int position) const;
    const DownloadJob* job(int position) const;
    const DownloadRecord* record(int position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int jobRow(std::size_t job) const { return 2 + static_cast<int>(job); }
    int recordRow(std::size_t record) const;

    std::vector<DownloadJob> jobs_;
    std::vector<DownloadRecord> records_;
};

} // namespace sorvalind
