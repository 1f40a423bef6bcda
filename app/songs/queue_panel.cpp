/*
 * Builds the queue panel's widgets and keeps them in step with the model. A QueueTableModel holds
 * the rows and a QueueTableView shows them, with its move, remove and details actions wired to the
 * controller or the model. update() is the one place that refreshes the rows, the Clear button and
 * the empty state. It runs once at the end of the constructor and then on each change the adapter
 * reports.
 */
#include "songs/queue_panel.h"

#include "songs/content_unavailable_view.h"
#include "songs/queue_cell_delegate.h"
#include "songs/queue_table_model.h"
#include "songs/queue_table_view.h"

#include "kit/focus_ring.h"
#include "kit/model_adapter.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include "model/app_model.h"
#include "playback/playback_controller.h"
#include "runtime/freed_memory.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvalind {

QueuePanel::QueuePanel(std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)),
      controller_(model_ ? model_->playback().controller() : nullptr), adapter_(new ModelAdapter(this)) {
    // The table model reports a move as the moved entry's id and the id it goes before; the new
    // queue comes back through update().
    rows_ = std::make_unique<QueueTableModel>([this](const std::string& id, const std::string& before) {
        if (controller_) controller_->move(id, before);
    });
    // The lambda holds the model's workers by reference, which holds because model_ is declared
    // before rows_, so rows_ is destroyed first.
    if (model_)
        rows_->release = [&workers = model_->workers()](QueueState replaced) {
            releaseOn(workers, std::move(replaced));
        };
    QueueTableView::Actions actions;
    actions.showDetails = [this](const Song& song) {
        if (model_) model_->setDetailsSong(song);
    };
    actions.remove = [this](const std::string& id) {
        if (controller_) controller_->remove(id);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Queue"), header);
    applyTextStyle(title, TextStyle::headline);
    clear_ = new QPushButton(QStringLiteral("Clear"), header);
    applyTextStyle(clear_, TextStyle::caption);
    clear_->setToolTip(QStringLiteral("Clear Manual Queue"));
    clear_->setAccessibleName(QStringLiteral("Clear Manual Queue"));
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (controller_) controller_->clearManual();
    });
    close_ = new QToolButton(header);
    close_->setAutoRaise(true);
    close_->setIcon(symbolIcon(QStringLiteral("xmark"), palette().color(QPalette::WindowText)));
    close_->setToolTip(QStringLiteral("Close queue"));
    close_->setAccessibleName(QStringLiteral("Close queue"));
    connect(close_, &QToolButton::clicked, this, [this] {
        if (model_) model_->setQueuePresented(false);
    });
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(clear_);
    headerLayout->addWidget(close_);
    // The style's focus on these is a faint frame, on a flat button fainter.
    new FocusRing(clear_, clear_, 4);
    new FocusRing(close_, close_, 6);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    table_ = new QueueTableView(model_.get(), *rows_, std::move(actions), this);
    // Its rows show the selection, not the focus: the ring says the list has it.
    new FocusRing(table_, table_, 0);
    layout->addWidget(table_, 1);

    empty_ = new ContentUnavailableView(QStringLiteral("text.line.first.and.arrowtriangle.forward"),
                                        QStringLiteral("Your queue is clear"),
                                        QStringLiteral("Play an album or add songs with Play Next."), this);
    layout->addWidget(empty_, 1);

    if (model_) {
        // The queue is watched only with a controller; offline state, downloads and connection are
        // watched on the model itself.
        if (controller_) adapter_->watch(controller_->queue(), [this] { update(); });
        adapter_->watch(model_->isOffline(), [this] { update(); });
        adapter_->watch(model_->downloadedSongIDs(), [this] { update(); });
        adapter_->watch(model_->connected(), [this] { update(); });
    }
    update();
}

QueuePanel::~QueuePanel() = default;

// Without a controller, a static empty state gives callers a reference that outlives the call.
const QueueState& QueuePanel::queue() const noexcept {
    static const QueueState none;
    return controller_ ? controller_->queue().value() : none;
}

void QueuePanel::flush() {
    adapter_->flush();
}

void QueuePanel::update() {
    // Read in place: the queue may hold a whole library.
    const QueueState& queue = this->queue();
    const bool offline = model_ && model_->isOffline().value();
    // A cover that was not found may come once the connection is back.
    const bool connected = model_ && model_->connected().value() && !offline;
    if (connected != wasConnected_) table_->cellDelegate().retryMissingCovers();
    wasConnected_ = connected;
    // A static empty set keeps the reference passed to rows_ valid without a model.
    static const std::set<std::string> none;
    rows_->update(queue, offline, model_ ? model_->downloadedSongIDs().value() : none);
    // The empty state follows the current song, not the row count, so a queue with entries but
    // nothing playing shows it beside the table.
    clear_->setVisible(!queue.manual.empty());
    empty_->setVisible(queue.current == nullptr);
    // The empty state takes the whole panel rather than half of it below a
    // blank table.
    table_->setVisible(rows_->rowCount() > 0);
    // Repaints the visible cells so they reflect the offline and downloaded state just passed to
    // rows_.
    table_->viewport()->update();
}

} // namespace sorvalind
