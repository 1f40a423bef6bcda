/*
 * Shows a short, elided preview of one artist's biography, taken from the model's map of
 * biographies by artist identifier, with a Read More button that opens the whole text in a
 * window-modal ArtistBiographyPage. The view hides its content while it has no text. It asks the
 * model to load the biography each time it appears and when the client's state changes. Each
 * request carries the token of the current stop_source, and a request is dropped on hide, on
 * destruction or when a newer one replaces it. Results come back through the map, whose changes
 * re-render the preview.
 */
#include "kit/artist_biography_view.h"

#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "kit/text_styles.h"
#include "model/app_model.h"
#include "model/artist_biography_texts.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sorvalind {

namespace {

constexpr int sheetPadding = 32;
constexpr int sheetSpacing = 20;

} // namespace

// A fixed-size dialog with the title and Done button on one row and the read-only biography below
// it, which takes all the remaining height.
ArtistBiographyPage::ArtistBiographyPage(const std::string& artistName, const std::string& text,
                                         QWidget* parent)
    : QDialog(parent), title_(new QLabel(this)), body_(new QPlainTextEdit(this)),
      done_(new QPushButton(this)) {
    setFixedSize(ArtistBiographyTexts::pageWidth, ArtistBiographyTexts::pageHeight);
    setWindowTitle(QString::fromStdString(ArtistBiographyTexts::pageTitle(artistName)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    layout->setSpacing(sheetSpacing);

    auto* row = new QHBoxLayout;
    title_->setTextFormat(Qt::PlainText);
    title_->setText(QString::fromStdString(ArtistBiographyTexts::pageTitle(artistName)));
    applyTextStyle(title_, TextStyle::title2, QFont::Bold);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    done_->setText(
        menuText(QString::fromUtf8(ArtistBiographyTexts::done.data(), ArtistBiographyTexts::done.size())));
    done_->setAutoDefault(false);
    row->addWidget(done_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    // QDialog closes on Escape; Done is the same.
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);

    body_->setReadOnly(true);
    // The text area is named by the page title, so a reader announces which artist's biography it
    // is.
    body_->setAccessibleName(windowTitle());
    body_->setPlainText(QString::fromStdString(text));
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body_->setFrameShape(QFrame::NoFrame);
    // Text can be selected with the mouse only; the view takes no edits and no keyboard caret.
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text sits on the sheet itself, not in a white well.
    QPalette palette = body_->palette();
    // The Base role takes the Window colour, so the area paints in the dialog's own background.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    body_->setPalette(palette);
    layout->addWidget(body_, 1);
}

// The preview and button sit in content_, an inner widget, so that render can hide both at once
// while this widget stays in its layout.
ArtistBiographyView::ArtistBiographyView(std::shared_ptr<AppModel> model, std::string artistID,
                                         std::string artistName, QWidget* parent)
    : QWidget(parent), model_(model), artistID_(std::move(artistID)), artistName_(std::move(artistName)),
      content_(new QWidget(this)),
      preview_(new ElidedTextLabel(ArtistBiographyTexts::previewLines, content_)),
      readMore_(new QPushButton(content_)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    applyTextStyle(preview_, TextStyle::callout);
    applySecondaryStyle(preview_);
    layout->addWidget(preview_);
    readMore_->setText(menuText(
        QString::fromUtf8(ArtistBiographyTexts::readMore.data(), ArtistBiographyTexts::readMore.size())));
    readMore_->setAccessibleName(
        QString::fromStdString(ArtistBiographyTexts::readMoreAccessibilityLabel(artistName_)));
    readMore_->setAutoDefault(false);
    layout->addWidget(readMore_, 0, Qt::AlignLeading);
    layout->addStretch(1);
    connect(readMore_, &QPushButton::clicked, this, &ArtistBiographyView::openSheet);
    // The style's focus on a button is a faint frame of the accent's tint.
    new FocusRing(readMore_, readMore_, 4);

    // With no model there is nothing to watch; the first render finds no biography and hides the
    // content.
    if (model) {
        auto* watch = new ModelAdapter(this);
        // Only a change to the biographies map redraws; the other watched values just raise
        // modelChanged, which leads to reload.
        watch->watch(model->artistBiographies(), [this] { render(); });
        // The client is no published value: it comes and goes with these,
        // and "model changed" asks again when it did.
        watch->watch(model->connected());
        watch->watch(model->isOffline());
        watch->watch(model->credentialsLocked());
        watch->watch(model->credentialsMissing());
        connect(watch, &ModelAdapter::modelChanged, this, &ArtistBiographyView::reload);
    }
    // Fills the preview from whatever the model already holds, before any load has run.
    render();
}

ArtistBiographyView::~ArtistBiographyView() {
    // Cancels a load still running, so it does not finish for a view that is gone.
    stop_.request_stop();
}

// True when the request was for this artist through the same client, so repeating it would load
// the same thing again.
bool ArtistBiographyView::Request::same(const std::string& id,
                                        const std::shared_ptr<APIClient>& other) const {
    // Owner comparison: a held weak reference keeps the client's identity
    // even after the client itself is gone.
    return artistID == id && !client.owner_before(other) && !other.owner_before(client);
}

void ArtistBiographyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from its minimised state is no new appearance.
    if (event->spontaneous()) return;
    // Forgetting the last request makes the reload below always ask again, even when artist and
    // client are unchanged.
    request_.reset();
    reload();
}

void ArtistBiographyView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Cancels the running load and clears the request, so the next show loads again.
    stop_.request_stop();
    request_.reset();
}

void ArtistBiographyView::reload() {
    const auto model = model_.lock();
    // An invisible view does not load; showEvent calls reload once it appears.
    if (!model || !isVisible()) return;
    const std::shared_ptr<APIClient>& client = model->api();
    // For example, credentialsLocked flipping while model->api() still returns the same client
    // raises modelChanged, but no new load starts.
    if (request_ && request_->same(artistID_, client)) return;
    // The old token is stopped before the source is replaced, because a stopped stop_source cannot
    // be restarted.
    stop_.request_stop();
    stop_ = std::stop_source();
    request_ = Request{artistID_, client};
    model->loadArtistBiography(artistID_, stop_.get_token());
}

void ArtistBiographyView::render() {
    const QString text = QString::fromStdString(biography());
    // An empty biography hides both the preview and Read More.
    content_->setVisible(!text.isEmpty());
    preview_->setText(text);
}

// Empty when the model is gone or holds no entry for this artist.
std::string ArtistBiographyView::biography() const {
    const auto model = model_.lock();
    if (!model) return {};
    const auto& biographies = model->artistBiographies().value();
    const auto found = biographies.find(artistID_);
    return found == biographies.end() ? std::string() : found->second;
}

void ArtistBiographyView::openSheet() {
    // While a sheet is open, another press does not open a second one.
    if (sheet_) return;
    const std::string text = biography();
    // There is no sheet to show for an empty biography.
    if (text.empty()) return;
    // The sheet is parented to the top-level window, so window modality blocks that whole window.
    sheet_ = new ArtistBiographyPage(artistName_, text, window());
    // The dialog deletes itself when it closes, whether by Done or by Escape.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->open();
}

} // namespace sorvalind
