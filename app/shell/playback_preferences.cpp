/*
 * A settings section bound to the playback controller of a weakly held model: a checkbox for
 * sending listening events and a streaming-quality picker. User clicks and picks write straight to
 * the controller. The controller's two published values are watched, and render() copies them back
 * into the widgets. While the model or its controller is gone, the whole section is disabled.
 */
#include "shell/playback_preferences.h"
#include "shell/qt_text.h"

#include "shell/settings_texts.h"

#include "kit/focus_ring.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "model/app_model.h"
#include "playback/playback_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace sorvalind {

PlaybackPreferences::PlaybackPreferences(std::weak_ptr<AppModel> model, QWidget* parent)
    : SettingsSection(SettingsTexts::playbackSection, parent), model_(std::move(model)),
      watch_(new ModelAdapter(this)), sendListening_(new QCheckBox(this)),
      streamingQuality_(qualityPicker(SettingsTexts::streamingQuality, this)) {
    sendListening_->setText(menuText(toQString(SettingsTexts::sendListening)));
    FocusRing::outside(sendListening_);
    setPlainToolTip(sendListening_, toQString(SettingsTexts::sendListeningHelp));
    addWide(sendListening_);
    addRow(SettingsTexts::streamingQuality, streamingQuality_);
    addCaption(SettingsTexts::playbackCaption);

    // User actions only: values set from the controller never come back here.
    connect(sendListening_, &QCheckBox::clicked, this, [this](bool checked) {
        // The controller is looked up at each click, because the model may have gone since the
        // section was built.
        if (PlaybackController* controller = playback()) controller->setSendListeningEvents(checked);
    });
    connect(streamingQuality_, &QComboBox::activated, this, [this](int index) {
        if (PlaybackController* controller = playback()) controller->setStreamingQuality(qualityAt(index));
    });

    // Watching happens only if a controller exists when the section is built; without one no
    // values ever arrive, and render keeps the section disabled.
    if (PlaybackController* controller = playback()) {
        watch_->watch(controller->sendListeningEvents());
        watch_->watch(controller->streamingQuality());
    }
    connect(watch_, &ModelAdapter::modelChanged, this, &PlaybackPreferences::render);
    render();
}

PlaybackController* PlaybackPreferences::playback() const {
    const std::shared_ptr<AppModel> model = model_.lock();
    return model ? model->playback().controller() : nullptr;
}

void PlaybackPreferences::render() {
    PlaybackController* controller = playback();
    setEnabled(controller != nullptr);
    if (!controller) return;
    {
        // Blocks the box's signals while its state is copied in from the controller, so setting it
        // emits no toggled notifications.
        const QSignalBlocker blocker(sendListening_);
        sendListening_->setChecked(controller->sendListeningEvents().value());
    }
    // No blocker is needed for the picker: QComboBox::activated fires only on the user's choice,
    // not on a programmatic change.
    showQuality(*streamingQuality_, controller->streamingQuality().value());
}

} // namespace sorvalind
