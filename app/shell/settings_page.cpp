/*
 * Builds the settings page: a scrolling column of sections for the server, playback, offline mode,
 * downloads, about and reset. Each control writes to the model or the coordinator on user action;
 * the coordinator's connection flag and the model's published values are watched, and render()
 * writes them all back into the controls. The model is held weakly, so each handler locks it and
 * does nothing once it is gone, and render then disables the whole column. The server area
 * switches between a read-only summary and the sign-in form, moving the keyboard with it, and the
 * side margins follow the page's width on every resize.
 */
#include "shell/settings_page.h"

#include "shell/playback_preferences.h"
#include "shell/qt_text.h"
#include "shell/reset_views.h"
#include "shell/settings_section.h"
#include "shell/settings_texts.h"
#include "shell/sign_in_form.h"

#include "kit/focus_ring.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "kit/scroll_area_focus.h"
#include "kit/text_styles.h"
#include "model/app_coordinator.h"
#include "model/app_model.h"
#include "model/workspace.h"
#include "platform/text/byte_count.h"
#include "server/app_links.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace sorvalind {

namespace {

// The column's own inset inside its margins, as a grouped form has.
constexpr int columnInset = 20;

// Plain text, so server addresses and user names are never read as rich text; long values wrap
// unless the caller turns wrapping off.
QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(std::string_view title, QWidget* parent) {
    auto* result = new QPushButton(menuText(toQString(title)), parent);
    result->setAutoDefault(false);
    // The style's focus on a button is a faint frame of the accent's tint.
    new FocusRing(result, result, 4);
    return result;
}

// `widget` at its own width, at the leading edge of a section's row.
QWidget* leadingRow(QWidget* widget, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    // The trailing stretch takes the spare width, so the widget keeps its own size at the leading
    // edge.
    layout->addStretch(1);
    return row;
}

} // namespace

SettingsView::SettingsView(std::shared_ptr<AppModel> model, std::shared_ptr<AppCoordinator> coordinator,
                           Workspace& workspace, QWidget* parent)
    : ScrollArea(parent), model_(model), coordinator_(std::move(coordinator)), workspace_(workspace),
      watch_(new ModelAdapter(this)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leaveFocusToContent(*this);

    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    column_ = new QWidget;
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(18);

    summary_ = makeServerSummary(column_);
    columnLayout_->addWidget(summary_);
    signIn_ = new ConnectionSettingsView(coordinator_, column_);
    // The other sections' boxes reach the column's edges; with the form's
    // own inset its heading and fields would sit inside them.
    signIn_->layout()->setContentsMargins(0, 0, 0, 0);
    // Hidden until render() decides which of the summary and the form the server area shows.
    signIn_->hide();
    columnLayout_->addWidget(signIn_);
    playback_ = new PlaybackPreferences(model, column_);
    columnLayout_->addWidget(playback_);
    columnLayout_->addWidget(makeOfflineSection(column_));
    columnLayout_->addWidget(makeDownloadsSection(column_));
    columnLayout_->addWidget(makeAboutSection(column_));
    columnLayout_->addWidget(makeResetSection(column_));
    columnLayout_->addStretch(1);
    setWidget(column_);
    applyMargins();

    watch_->watch(coordinator_->connectionPresented());
    // Without a model only the connection flag is watched, and render() keeps the column disabled.
    if (model) {
        watch_->watch(model->credentialsLocked());
        watch_->watch(model->credentialsMissing());
        watch_->watch(model->unlockingCredentials());
        watch_->watch(model->forceOfflineMode());
        watch_->watch(model->downloadQuality());
        watch_->watch(model->automaticallyDownloadFavorites());
        watch_->watch(model->favoriteDownloadQuality());
        // Storage is no published value of its own: it changes with the records.
        watch_->watch(model->downloads().records());
    }
    connect(watch_, &ModelAdapter::modelChanged, this, &SettingsView::render);
    render();
}

SettingsSection* SettingsView::makeServerSummary(QWidget* parent) {
    auto* section = new SettingsSection(SettingsTexts::serverSection, parent);
    address_ = valueLabel(section);
    // An address reads as one piece: no breaks after its slashes.
    address_->setWordWrap(false);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    section->addRow(SettingsTexts::address, address_);
    account_ = valueLabel(section);
    section->addRow(SettingsTexts::account, account_);
    edit_ = button(SettingsTexts::editConnection, section);
    unlock_ = button(SettingsTexts::unlock, section);
    auto* buttons = new QWidget(section);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit_);
    row->addWidget(unlock_);
    row->addStretch(1);
    section->addWide(buttons);

    connect(edit_, &QPushButton::clicked, this, [this] {
        // Setting connectionPresented reaches render() through the watcher, which then swaps the
        // summary for the form.
        coordinator_->setConnectionPresented(true);
        coordinator_->showSettings();
    });
    connect(unlock_, &QPushButton::clicked, this, [this] {
        // The model keeps the unlock's state; the button shows it.
        if (const auto model = model_.lock()) model->unlockSavedLogin(true);
    });
    return section;
}

SettingsSection* SettingsView::makeOfflineSection(QWidget* parent) {
    auto* section = new SettingsSection(SettingsTexts::offlineSection, parent);
    offline_ = new QCheckBox(menuText(toQString(SettingsTexts::offlineMode)), section);
    FocusRing::outside(offline_);
    section->addWide(offline_);
    section->addCaption(SettingsTexts::offlineCaption);
    connect(offline_, &QCheckBox::clicked, this, [this](bool checked) {
        if (const auto model = model_.lock()) model->setForceOfflineMode(checked);
    });
    return section;
}

SettingsSection* SettingsView::makeDownloadsSection(QWidget* parent) {
    auto* section = new SettingsSection(SettingsTexts::downloadsSection, parent);
    defaultQuality_ = qualityPicker(SettingsTexts::defaultQuality, section);
    section->addRow(SettingsTexts::defaultQuality, defaultQuality_);
    automaticFavorites_ = new QCheckBox(menuText(toQString(SettingsTexts::automaticFavorites)), section);
    FocusRing::outside(automaticFavorites_);
    section->addWide(automaticFavorites_);
    favoritesQuality_ = qualityPicker(SettingsTexts::favoritesQuality, section);
    section->addRow(SettingsTexts::favoritesQuality, favoritesQuality_);
    section->addCaption(SettingsTexts::favoritesCaption);
    storage_ = valueLabel(section);
    section->addRow(SettingsTexts::storage, storage_);
    showFolder_ = button(SettingsTexts::showFolder, section);
    section->addWide(leadingRow(showFolder_, section));
    section->addCaption(SettingsTexts::syncCaption);

    // activated fires only on the user's choice, so qualities set by render() are never written
    // back to the model.
    connect(defaultQuality_, &QComboBox::activated, this, [this](int index) {
        if (const auto model = model_.lock()) model->setDownloadQuality(qualityAt(index));
    });
    connect(automaticFavorites_, &QCheckBox::clicked, this, [this](bool checked) {
        if (const auto model = model_.lock()) model->setAutomaticallyDownloadFavorites(checked);
    });
    connect(favoritesQuality_, &QComboBox::activated, this, [this](int index) {
        if (const auto model = model_.lock()) model->setFavoriteDownloadQuality(qualityAt(index));
    });
    connect(showFolder_, &QPushButton::clicked, this, [this] { showDownloadFolder(); });
    return section;
}

SettingsSection* SettingsView::makeAboutSection(QWidget* parent) {
    auto* section = new SettingsSection(SettingsTexts::aboutSection, parent);
    privacy_ = button(SettingsTexts::privacyPolicy, section);
    privacy_->setFlat(true);
    privacy_->setCursor(Qt::PointingHandCursor);
    QPalette link = privacy_->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    privacy_->setPalette(link);
    section->addWide(leadingRow(privacy_, section));
    connect(privacy_, &QPushButton::clicked, this,
            [this] { workspace_.openURL(std::string(AppLinks::privacyPolicyURL)); });
    return section;
}

SettingsSection* SettingsView::makeResetSection(QWidget* parent) {
    auto* section = new SettingsSection(SettingsTexts::resetSection, parent);
    reset_ = new ResetAppButton(coordinator_, section);
    section->addWide(leadingRow(reset_, section));
    section->addCaption(SettingsTexts::resetCaption);
    return section;
}

void SettingsView::render() {
    const auto model = model_.lock();
    column_->setEnabled(model != nullptr);
    if (!model) return;

    // The summary shows only when a configuration exists, the form has not been asked for, and no
    // credentials are missing; missing credentials, for example, always bring the form.
    const bool summary = model->configuration() && !coordinator_->connectionPresented().value() &&
                         !model->credentialsMissing().value();
    showServerSection(summary);
    // Address and account are filled only when a configuration exists; otherwise they keep earlier
    // text, while the summary is hidden anyway.
    if (model->configuration()) {
        address_->setText(QString::fromStdString(model->configuration()->url().absoluteString()));
        account_->setText(QString::fromStdString(model->configuration()->username()));
    }
    const bool unlocking = model->unlockingCredentials().value();
    // Unlock shows only while the credentials are locked. During an unlock the button changes its
    // text and is disabled, so a second click cannot start another unlock.
    unlock_->setVisible(model->credentialsLocked().value());
    unlock_->setText(menuText(toQString(unlocking ? SettingsTexts::unlocking : SettingsTexts::unlock)));
    unlock_->setEnabled(!unlocking);

    {
        // Signals are blocked while the model's values are copied into the boxes, so they emit
        // nothing about the change.
        const QSignalBlocker offline(offline_);
        offline_->setChecked(model->forceOfflineMode().value());
        const QSignalBlocker automatic(automaticFavorites_);
        automaticFavorites_->setChecked(model->automaticallyDownloadFavorites().value());
    }
    showQuality(*defaultQuality_, model->downloadQuality().value());
    showQuality(*favoritesQuality_, model->favoriteDownloadQuality().value());
    // The favourites quality is editable only while automatic favourite downloads are on.
    favoritesQuality_->setEnabled(model->automaticallyDownloadFavorites().value());
    // The byte count is read fresh on each render (the records' changes trigger one) and formatted
    // in the user's locale.
    storage_->setText(
        QString::fromStdString(fileByteCountText(model->downloads().storageBytes(), text::userLocaleId())));
}

bool SettingsView::keyboardIn(const QWidget& part) const {
    const QWidget* focus = QApplication::focusWidget();
    // The keyboard also counts as inside when no widget has focus or the window itself holds it,
    // so a swap in that state still places focus.
    return focus == nullptr || focus == window() || part.isAncestorOf(focus);
}

void SettingsView::showServerSection(bool summary) {
    // True when the summary's hidden state equals the requested summary, that is when visibility
    // must flip: a hidden summary with summary true gives a change.
    const bool changing = summary_->isHidden() == summary;
    // The first build shows what it shows; the page's host gives it the
    // keyboard.
    if (!changing || !rendered_) {
        // Without a change, or on the first render, only visibility is set and focus is left
        // alone.
        summary_->setVisible(summary);
        signIn_->setVisible(!summary);
        rendered_ = true;
        return;
    }
    // The part that comes is shown and given the keyboard before the other
    // goes: the keyboard moves once, never to the control below.
    QWidget* coming = summary ? static_cast<QWidget*>(summary_) : signIn_;
    QWidget* going = summary ? static_cast<QWidget*>(signIn_) : summary_;
    // The form, asked for by its command or a button, takes the keyboard
    // from anywhere on the page, as it does when the page opens with it: left
    // on a control below, the keyboard would sit on a part scrolled away,
    // where Escape misses the form. The summary takes it back only from the
    // form that goes.
    const bool moveKeyboard = keyboardIn(*going) || (!summary && keyboardIn(*this));
    coming->show();
    if (moveKeyboard) {
        if (summary)
            edit_->setFocus(Qt::OtherFocusReason);
        else
            signIn_->focusFirstField();
    }
    // Hidden only after focus has entered the coming part; hiding the focused widget first would
    // make Qt pass focus to the next control.
    going->hide();
    if (moveKeyboard) {
        // Scrolled to once the part that went no longer moves the others.
        columnLayout_->activate();
        // Its section's heading too, where the page has the room.
        ensureWidgetVisible(coming);
        // Then the focused control itself, which scrolling to the part's top may leave outside the
        // view when the part is taller than the viewport.
        if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            ensureWidgetVisible(focus);
    }
}

void SettingsView::showDownloadFolder() {
    const auto model = model_.lock();
    if (!model) return;
    // A reference into the model's downloads; the local shared_ptr keeps the model alive while it
    // is used.
    const std::filesystem::path& root = model->downloads().root();
    std::error_code error;
    // The error_code form does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(root, error);
    if (error) {
        // The failure is wrapped with its path and sent through the model's error reporting; no
        // folder is opened.
        model->reportError(std::make_exception_ptr(
            std::filesystem::filesystem_error("Could not create the download folder", root, error)));
        return;
    }
    // A folder that could not be opened is shown as a message, not reported as an error.
    if (!workspace_.openFolder(root)) model->showError(std::string(SettingsTexts::folderNotOpened));
}

int SettingsView::sideMargin() const {
    // Derived from the page's current width, so it changes as the window is resized.
    return SettingsTexts::sideMargin(width());
}

void SettingsView::applyMargins() {
    const int margin = sideMargin();
    // For example, a side margin of 40 gives 60 pixels left and right and 20 top and bottom.
    columnLayout_->setContentsMargins(columnInset + margin, columnInset, columnInset + margin, columnInset);
}

void SettingsView::resizeEvent(QResizeEvent* event) {
    ScrollArea::resizeEvent(event);
    // Runs after the base class has taken the new size, so the margin is computed from the new
    // width.
    applyMargins();
}

} // namespace sorvalind
