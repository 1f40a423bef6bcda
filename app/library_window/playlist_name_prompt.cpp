#include "library_window/playlist_name_prompt.h"

#include "kit/dialogs.h"
#include "kit/focus_ring.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvalind {

PlaylistNamePromptText newPlaylistPromptText() {
    return {QStringLiteral("New Playlist"), QStringLiteral("Playlist name"), QStringLiteral("Create")};
}

PlaylistNamePromptText renamePlaylistPromptText() {
    return {QStringLiteral("Rename Playlist"), QStringLiteral("Name"), QStringLiteral("Save")};
}

PlaylistNamePrompt::PlaylistNamePrompt(const PlaylistNamePromptText& text, const QString& name,
                                       std::function<void(const QString& name)> confirmed, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(text.title);
    auto* layout = new QVBoxLayout(this);
    field_ = new QLineEdit(name, this);
    field_->setPlaceholderText(text.fieldLabel);
    field_->setAccessibleName(text.fieldLabel);
    field_->setMinimumWidth(260);
    // A rename most often replaces the name: typing takes the place of the
    // old one, and an arrow key keeps it for an edit.
    field_->selectAll();
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(this);
    confirm_ = buttons->addButton(text.confirm, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    confirm_->setDefault(true);
    // The style's focus is a faint frame of the accent's tint, and on the
    // default button only its default frame: the main window's rings.
    FocusRing::outside(field_, field_);
    for (QPushButton* button : {confirm_, cancel})
        new FocusRing(button, button, 4);
    layout->addWidget(buttons);
    const auto update = [this] { confirm_->setEnabled(!field_->text().trimmed().isEmpty()); };
    connect(field_, &QLineEdit::textChanged, this, update);
    update();
    connect(buttons, &QDialogButtonBox::accepted, this, [this, confirmed = std::move(confirmed)] {
        if (field_->text().trimmed().isEmpty()) return;
        const QString typed = field_->text();
        accept();
        confirmed(typed);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

} // namespace sorvalind
