/*
 * Builds the downloads page and keeps it in step with the model's download manager. The
 * constructor wires the list's actions and the header button to the manager through a weak
 * pointer. It then watches the manager's jobs, records and error, so that showJobs, showRecords
 * and showError rerun on each change, and runs all three once itself. The list and the empty state
 * share one grid cell. With no model the page shows no jobs, no records, zero bytes and no error.
 */
#include "songs/downloads_view.h"

#include "songs/content_unavailable_view.h"
#include "songs/downloads_list.h"

#include "kit/dialogs.h"
#include "kit/focus_ring.h"
#include "kit/model_adapter.h"
#include "kit/text_styles.h"

#include "model/app_model.h"
#include "platform/text/byte_count.h"
#include "platform/text/locale_number.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvalind {

DownloadsView::DownloadsView(std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), adapter_(new ModelAdapter(this)) {
    DownloadsList::Actions actions;
    const std::weak_ptr<AppModel> weak = model_;
    // Turns an action taking the model and one value into a callable taking the value alone; if
    // the model is gone by the time it runs, nothing happens.
    auto with = [weak](auto run) {
        return [weak, run](const auto& value) {
            if (auto model = weak.lock()) run(*model, value);
        };
    };
    actions.cancelAll = [weak] {
        if (auto model = weak.lock()) model->downloads().cancelAll();
    };
    actions.pause = with([](AppModel& model, const std::string& id) { model.downloads().pause(id); });
    actions.retry = with([](AppModel& model, const std::string& id) { model.downloads().retry(id); });
    actions.cancel = with([](AppModel& model, const std::string& id) { model.downloads().cancel(id); });
    actions.play = with([](AppModel& model, const DownloadRecord& record) {
        // This very copy: the record's quality is the one preferred.
        model.playback().play({record.song}, std::nullopt, std::nullopt, record.quality);
    });
    actions.remove =
        with([](AppModel& model, const DownloadRecord& record) { model.downloads().remove(record); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    summary_ = new QLabel(header);
    summary_->setTextFormat(Qt::PlainText);
    applySecondaryStyle(summary_);
    removeAll_ = new QPushButton(QStringLiteral("Remove All"), header);
    connect(removeAll_, &QPushButton::clicked, this, [weak] {
        if (auto model = weak.lock()) model->downloads().removeAll();
    });
    headerLayout->addWidget(summary_);
    headerLayout->addStretch(1);
    headerLayout->addWidget(removeAll_);
    layout->addWidget(header);

    auto* body = new QWidget(this);
    auto* stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    list_ = new DownloadsList(model_.get(), std::move(actions), body);
    // The rows paint no focus of their own: the ring says the list has it.
    new FocusRing(list_, list_, 8);
    empty_ = new ContentUnavailableView(
        QStringLiteral("arrow.down.circle"), QStringLiteral("Take your music with you"),
        QStringLiteral(
            "Download songs, albums or playlists in original quality or MP3 using their context menus."),
        body);
    // The empty state was created after the list and shares its cell, so while shown it lies over
    // the list.
    stack->addWidget(list_, 0, 0);
    stack->addWidget(empty_, 0, 0);
    layout->addWidget(body, 1);

    if (model_) {
        DownloadManager& downloads = model_->downloads();
        // Each tick publishes the jobs alone: the records are left alone then.
        adapter_->watch(downloads.jobs(), [this] { showJobs(); });
        adapter_->watch(downloads.records(), [this] { showRecords(); });
        adapter_->watch(downloads.error(), [this] { showError(); });
        adapter_->watch(model_->isOffline(), [this] { list_->cellDelegate().covers().retryMissing(); });
    }
    // Run once here so the page matches the manager from the start, and so that a page without a
    // model still sets its summary, button and empty state.
    showJobs();
    showRecords();
    showError();
}

DownloadsView::~DownloadsView() {
    // A box still open is closed, so it does not outlive the page.
    if (alert_) alert_->close();
}

void DownloadsView::flush() {
    adapter_->flush();
}

void DownloadsView::showJobs() {
    // Without a model the page shows no jobs; the static vector outlives the reference taken to
    // it.
    static const std::vector<DownloadJob> none;
    const std::vector<DownloadJob>& jobs = model_ ? model_->downloads().jobs().value() : none;
    list_->rows().setJobs(jobs);
    // Judged on the list model's own copies: the empty state shows only when both jobs and records
    // are empty.
    empty_->setVisible(list_->rows().jobs().empty() && list_->rows().records().empty());
}

void DownloadsView::showRecords() {
    static const std::vector<DownloadRecord> none;
    const std::vector<DownloadRecord>& records = model_ ? model_->downloads().records().value() : none;
    const std::int64_t bytes = model_ ? model_->downloads().storageBytes() : 0;
    // For example 3 records give "3 files · " followed by the locale's text for the byte count.
    summary_->setText(QString::number(records.size()) + QStringLiteral(" files · ") +
                      QString::fromStdString(fileByteCountText(bytes, text::userLocaleId())));
    removeAll_->setEnabled(!records.empty());
    list_->rows().setRecords(records);
    empty_->setVisible(list_->rows().jobs().empty() && list_->rows().records().empty());
}

void DownloadsView::showError() {
    const std::optional<std::string> error = model_ ? model_->downloads().error().value() : std::nullopt;
    if (!error) {
        if (alert_) alert_->close();
        return;
    }
    const QString text = QString::fromStdString(*error);
    // A new error while the box is open replaces its text instead of opening a second box.
    if (alert_) {
        alert_->setInformativeText(text);
        return;
    }
    MessageDialog message;
    message.title = QStringLiteral("Download error");
    message.text = QStringLiteral("Download error");
    message.informativeText = text;
    message.buttons = QMessageBox::Ok;
    message.escapeButton = QMessageBox::Ok;
    const std::weak_ptr<AppModel> weak = model_;
    // Whichever button closes the box, the callback clears the manager's error; alert_ is a
    // QPointer, so it reads null once the box is deleted.
    alert_ = openMessage(this, message, [weak](QMessageBox::StandardButton) {
        if (auto model = weak.lock()) model->downloads().setError(std::nullopt);
    });
}

} // namespace sorvalind
