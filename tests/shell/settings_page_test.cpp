// The settings page over a real coordinator: its column margins, the choice
// between the server summary and the sign-in form, controls bound both ways
// without echo, storage, the download folder and the locked saved login.

#include "forms_fixture.h"

#include "shell/http_consent_view.h"
#include "shell/playback_preferences.h"
#include "shell/qt_text.h"
#include "shell/settings_page.h"
#include "shell/settings_texts.h"
#include "shell/sign_in_form.h"

#include "app_model/saved_server.h"
#include "errors/credential_error.h"
#include "platform/text/byte_count.h"
#include "playback/playback_controller.h"
#include "support/widgets/choice_user.h"
#include "support/widgets/gui_model_world.h"
#include "support/widgets/gui_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace sorvalind::test {
namespace {

// A desktop whose file manager opens nothing, recording what it was asked.
class RefusingWorkspace final : public Workspace {
public:
    // The folder is recorded, then false is returned so the page takes it as not opened.
    bool openFolder(const std::filesystem::path& folder) override {
        folders.push_back(folder);
        return false;
    }
    bool openURL(const std::string& url) override {
        urls.push_back(url);
        return false;
    }
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> urls;
};

struct SettingsPage : FormsFixture {
    std::unique_ptr<SettingsView> page;

    // Each page is built on the current model and the coordinator, and opens at 1000×900 and
    // settled.
    void open(Workspace& desktop) {
        page = std::make_unique<SettingsView>(current(), coordinator, desktop);
        page->resize(1000, 900);
        page->show();
        settle();
    }
    // The default overload uses the fixture's workspace, which opens what it is asked.
    void open() { open(workspace); }
    void TearDown() override {
        // The page is destroyed first, so it does not outlive the model and coordinator that the
        // fixture tears down.
        page.reset();
        FormsFixture::TearDown();
    }
};

TEST(SettingsMarginsTest, CentresAColumnOf720OnWiderPages) {
    // Widths up to 720 give no margin. Above that, the margin is half the excess: (722−720)/2 = 1,
    // (1000−720)/2 = 140, and (1180−720)/2 = 230.
    const std::pair<int, int> cases[] = {{0, 0}, {700, 0}, {720, 0}, {722, 1}, {1000, 140}, {1180, 230}};
    for (const auto& [width, margin] : cases)
        EXPECT_EQ(SettingsTexts::sideMargin(width), margin) << width;
}

TEST_F(SettingsPage, KeepsItsColumnToTheMiddleOfAWidePage) {
    makeCoordinator();
    launch();
    open();
    for (const auto& [width, margin] : {std::pair{700, 0}, std::pair{1000, 140}}) {
        page->resize(width, 600);
        settle();
        EXPECT_EQ(page->sideMargin(), margin) << width;
        const QMargins margins = page->widget()->layout()->contentsMargins();
        EXPECT_EQ(margins.left(), margins.right());
        // The left and right margins are equal. Each is the base margin, which equals the top
        // margin, plus the side margin: at width 1000, left minus top is 140.
        EXPECT_EQ(margins.left() - page->widget()->layout()->contentsMargins().top(), margin);
    }
}

TEST_F(SettingsPage, LinesTheSignInFormUpWithTheOtherSections) {
    makeCoordinator();
    launch();
    open();
    ConnectionSettingsView* form = page->signInForm();
    ASSERT_TRUE(form->isVisible());
    const QWidget* column = page->widget();
    // A widget's span is its left and right x, both in the column's coordinates, so widgets nested
    // at different depths can be compared.
    const auto span = [column](const QWidget* widget) {
        const QPoint left = widget->mapTo(column, QPoint());
        return std::pair{left.x(), left.x() + widget->width()};
    };
    for (const int width : {700, 1000}) {
        SCOPED_TRACE(width);
        page->resize(width, 900);
        settle();
        const auto section = span(page->playbackSection());
        EXPECT_EQ(span(form), section);
        // Only direct children are taken, so labels inside the form's nested widgets are left out;
        // the first of them is the form's heading.
        const QList<QLabel*> labels = form->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(span(labels.front()).first, section.first) << "the heading starts where the sections do";
        EXPECT_EQ(span(form->addressField()).second, section.second) << "the fields end where they do";
    }
}

TEST_F(SettingsPage, ShowsTheSignInFormUntilAServerIsConfiguredThenItsSummary) {
    makeCoordinator();
    launch();
    open();
    EXPECT_FALSE(page->serverSummary()->isVisible());
    ASSERT_TRUE(page->signInForm()->isVisible());
    // With no server configured there is nothing to cancel back to, so Cancel stays hidden.
    EXPECT_FALSE(page->signInForm()->cancelButton()->isVisible());
    // The page is dropped, so the next open builds a fresh page that reflects the configuration
    // made by connect().
    page.reset();

    ASSERT_EQ(connect(), nullptr);
    open();
    ASSERT_TRUE(page->serverSummary()->isVisible());
    EXPECT_FALSE(page->signInForm()->isVisible());
    EXPECT_EQ(page->addressLabel()->text().toStdString(), server->baseUrl());
    EXPECT_EQ(page->accountLabel()->text(), QStringLiteral("alice"));
    EXPECT_FALSE(page->unlockButton()->isVisible());
    // The summary's figures: nothing downloaded yet.
    EXPECT_EQ(page->storageLabel()->text(), QStringLiteral("Zero KB"));
    // The storage figure is the locale's formatting of zero bytes, which reads "Zero KB" here.
    EXPECT_EQ(page->storageLabel()->text().toStdString(), fileByteCountText(0, text::userLocaleId()));

    // Editing turns the summary into the prefilled form; Cancel turns it back.
    page->editButton()->click();
    settle();
    // Editing presents the connection form within Settings, so the route does not change.
    EXPECT_TRUE(coordinator->connectionPresented().value());
    ASSERT_TRUE(page->signInForm()->isVisible());
    EXPECT_EQ(page->signInForm()->addressField()->text().toStdString(), server->baseUrl());
    EXPECT_EQ(current()->route().value(), std::optional<std::string>("Settings"));
    screenshot(*page, "settings_form");
    // Consent given, then Cancel: editing again asks for it anew, although
    // the form shows the same address and hears no change of its text.
    ASSERT_TRUE(page->signInForm()->consent()->isVisible());
    // Giving consent makes the form allow HTTP; after Cancel and a new edit, both the consent and
    // the permission must start cleared.
    page->signInForm()->consent()->toggle()->click();
    ASSERT_TRUE(page->signInForm()->allowsHTTP());
    page->signInForm()->cancelButton()->click();
    settle();
    EXPECT_TRUE(page->serverSummary()->isVisible());
    EXPECT_FALSE(page->signInForm()->isVisible());
    page->editButton()->click();
    settle();
    ASSERT_TRUE(page->signInForm()->isVisible());
    EXPECT_FALSE(page->signInForm()->allowsHTTP());
    EXPECT_FALSE(page->signInForm()->consent()->accepted());
}

TEST_F(SettingsPage, BindsTheModelsSettingsBothWaysWithoutEcho) {
    makeCoordinator();
    launch();
    open();
    const auto model = current();
    int offlineDeliveries = 0;
    int qualityDeliveries = 0;
    // The counters are zeroed after subscribing, so any delivery made at subscription time is not
    // counted.
    const Subscription offlineCount = model->forceOfflineMode().subscribe([&](bool) { ++offlineDeliveries; });
    const Subscription qualityCount =
        model->downloadQuality().subscribe([&](DownloadQuality) { ++qualityDeliveries; });
    offlineDeliveries = qualityDeliveries = 0;

    // The user's changes reach the model once.
    page->offlineMode()->click();
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to stand for the
    // user's choice.
    page->defaultQuality()->setCurrentIndex(2);
    emit page->defaultQuality()->activated(2);
    settle();
    EXPECT_TRUE(model->forceOfflineMode().value());
    EXPECT_EQ(model->downloadQuality().value(), DownloadQuality::allCases()[2]);
    // Exactly one delivery each, so the page wrote each change once and did not echo it back.
    EXPECT_EQ(offlineDeliveries, 1);
    EXPECT_EQ(qualityDeliveries, 1);

    // The model's changes reach the controls and go nowhere else.
    model->setForceOfflineMode(false);
    model->setDownloadQuality(DownloadQuality::mp3_320);
    settle();
    EXPECT_FALSE(page->offlineMode()->isChecked());
    EXPECT_EQ(page->defaultQuality()->currentText().toStdString(),
              DownloadQuality(DownloadQuality::mp3_320).label());
    // The model's own changes add one delivery each. A second from the controls, as they update,
    // would make these 3.
    EXPECT_EQ(offlineDeliveries, 2);
    EXPECT_EQ(qualityDeliveries, 2);
    // The quality is stored in the preferences under its identifier.
    EXPECT_EQ(preferences.stringValue("downloadQuality"), std::optional<std::string>("mp3_320"));

    // Automatic favourites off: its quality picker is disabled but keeps its value.
    model->setFavoriteDownloadQuality(DownloadQuality::mp3_192);
    // The first click turns automatic favourites on and enables the picker. The second turns them
    // off and disables it.
    page->automaticFavorites()->click();
    settle();
    ASSERT_TRUE(model->automaticallyDownloadFavorites().value());
    EXPECT_TRUE(page->favoritesQuality()->isEnabled());
    page->automaticFavorites()->click();
    settle();
    EXPECT_FALSE(model->automaticallyDownloadFavorites().value());
    EXPECT_FALSE(page->favoritesQuality()->isEnabled());
    EXPECT_EQ(page->favoritesQuality()->currentText().toStdString(),
              DownloadQuality(DownloadQuality::mp3_192).label());
    EXPECT_EQ(model->favoriteDownloadQuality().value(), DownloadQuality::mp3_192);
}

TEST_F(SettingsPage, ShowsTheDownloadFolderOrSaysWhyNot) {
    makeCoordinator();
    launch();
    const auto model = current();
    const std::filesystem::path root = model->downloads().root();
    // The downloads folder is removed, so the button must create it before asking the workspace to
    // show it.
    std::filesystem::remove_all(root);

    // Before any download: the folder is made, then shown.
    open();
    page->showFolderButton()->click();
    EXPECT_TRUE(std::filesystem::is_directory(root));
    ASSERT_EQ(workspace.folders.size(), 1u);
    EXPECT_EQ(workspace.folders[0], root);
    EXPECT_EQ(model->error().value(), std::nullopt);
    // The privacy button hands exactly one URL to the workspace.
    page->privacyButton()->click();
    ASSERT_EQ(workspace.urls.size(), 1u);
    EXPECT_EQ(workspace.urls[0], "https://pwelkin.nl/sorvalind/privacy");
    page.reset();

    // A file manager that opens nothing: the page says so.
    RefusingWorkspace refusing;
    open(refusing);
    page->showFolderButton()->click();
    // The refusing workspace was asked once; its false return becomes the page's folderNotOpened
    // error.
    EXPECT_EQ(refusing.folders.size(), 1u);
    EXPECT_EQ(model->error().value(), std::optional<std::string>(SettingsTexts::folderNotOpened));

    // A folder that cannot be made: its error, and nothing is opened.
    model->clearError();
    // A file now sits where the folder should be, so creating the folder fails. The workspace is
    // not asked again, and the error differs from folderNotOpened.
    std::filesystem::remove_all(root);
    std::ofstream(root) << "in the way";
    page->showFolderButton()->click();
    EXPECT_EQ(refusing.folders.size(), 1u);
    ASSERT_TRUE(model->error().value());
    EXPECT_NE(*model->error().value(), SettingsTexts::folderNotOpened);
}

TEST_F(SettingsPage, OffersTheUnlockWhileTheSavedLoginIsLocked) {
    saveServer(preferences, configuration());
    // The injected keyring failure makes the launch leave the saved login locked.
    keyringFailure = std::make_exception_ptr(CredentialError::status(-25308));
    makeCoordinator();
    launch();
    ASSERT_TRUE(current()->credentialsLocked().value());
    open();
    EXPECT_TRUE(page->serverSummary()->isVisible());
    ASSERT_TRUE(page->unlockButton()->isVisible());
    EXPECT_EQ(page->unlockButton()->text(), toQString(SettingsTexts::unlock));
    EXPECT_TRUE(page->unlockButton()->isEnabled());
    screenshot(*page, "settings_locked");

    keyringFailure = nullptr;
    {
        // The gate is set under the keyring mutex, so the next keyring read blocks until
        // openKeyring.
        std::lock_guard lock(keyringMutex);
        keyringGated = true;
    }
    // The current count is taken, so the wait below sees a read made by the unlock itself.
    const int reads = keyringReads;
    page->unlockButton()->click();
    // The read has reached the (held) keyring, with its prompt allowed.
    driveUI([&] { return keyringReads > reads; });
    // The unlock's read allows a keyring prompt, unlike the read made at launch.
    EXPECT_TRUE(lastReadInteractive);
    // While the read is held, the button says it is unlocking and cannot be clicked again.
    EXPECT_EQ(page->unlockButton()->text(), toQString(SettingsTexts::unlocking));
    EXPECT_FALSE(page->unlockButton()->isEnabled());
    openKeyring();
    // Once the keyring opens, the login unlocks and the button hides; syncing is then waited out
    // before teardown.
    driveUI([&] { return !current()->credentialsLocked().value(); });
    EXPECT_FALSE(page->unlockButton()->isVisible());
    drive([&] { return !current()->syncing().value(); });
}

// The Settings page of a model signed in to the loopback server.
class SettingsPlaybackTest : public ::testing::Test {
protected:
    // Each test gets a launched, signed-in world and a page on its model. The controller must
    // exist, because controller() dereferences it.
    void SetUp() override {
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        page = std::make_unique<SettingsView>(world.current(), world.sharedCoordinator(), desktop);
        page->resize(1000, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        ASSERT_NE(world.current()->playback().controller(), nullptr);
    }
    PlaybackController& controller() { return *world.current()->playback().controller(); }

    GuiModelWorld world;
    RecordingWorkspace desktop;
    std::unique_ptr<SettingsView> page;
};

TEST_F(SettingsPlaybackTest, BindsTheControllersSettingsBothWays) {
    EXPECT_FALSE(
        saveScreenshot(*page, QStringLiteral("shell"), QStringLiteral("settings_summary")).isEmpty());
    PlaybackController& controller = this->controller();
    PlaybackPreferences* section = page->playbackSection();
    ASSERT_TRUE(section->isEnabled());
    EXPECT_FALSE(section->sendListening()->isChecked());

    // These checks follow the clicks with no waiting, so the page must pass changes to the
    // controller synchronously.
    section->sendListening()->click();
    EXPECT_TRUE(controller.sendListeningEvents().value());
    section->streamingQuality()->setCurrentIndex(1);
    emit section->streamingQuality()->activated(1);
    EXPECT_EQ(controller.streamingQuality().value(), DownloadQuality::allCases()[1]);

    controller.setSendListeningEvents(false);
    controller.setStreamingQuality(DownloadQuality::mp3_256);
    // Changes made by the controller reach the page later, so the test waits for the checkbox
    // before reading the picker.
    ASSERT_TRUE(waitUntil([&] { return !section->sendListening()->isChecked(); }));
    EXPECT_EQ(section->streamingQuality()->currentText().toStdString(),
              DownloadQuality(DownloadQuality::mp3_256).label());
    EXPECT_FALSE(controller.sendListeningEvents().value());
}

// Each quality picker takes a quality chosen any way a person chooses: the
// open list clicked or keyed, or the closed picker keyed or wheeled.
TEST_F(SettingsPlaybackTest, EachQualityPickerTakesAChoiceMadeAnyWay) {
    PlaybackController& controller = this->controller();
    AppModel& model = *world.current();
    // Each entry pairs a picker with a function that reads the value it sets, so one loop can
    // check all three.
    const struct {
        const char* what;
        QComboBox* picker;
        std::function<DownloadQuality()> chosen;
    } pickers[] = {
        {"streaming", page->playbackSection()->streamingQuality(),
         [&] { return controller.streamingQuality().value(); }},
        {"downloads", page->defaultQuality(), [&] { return model.downloadQuality().value(); }},
        {"favorites", page->favoritesQuality(), [&] { return model.favoriteDownloadQuality().value(); }},
    };
    // The favorites' quality is chosen only while favorites download.
    model.setAutomaticallyDownloadFavorites(true);
    ASSERT_TRUE(waitUntil([&] { return page->favoritesQuality()->isEnabled(); }));
    const auto& qualities = DownloadQuality::allCases();
    // At least three qualities are needed, because indices 2 and 1 are chosen.
    ASSERT_GE(qualities.size(), 3u);
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(p.picker, nullptr);
        // Scrolled into view as a person would before reaching for it.
        page->ensureWidgetVisible(p.picker);
        processEvents();
        for (const ChoiceWay way : everyChoiceWay) {
            SCOPED_TRACE(std::string(describe(way)));
            // Choosing 2 and then 1 makes each way end on a different value from the one it starts
            // on, once the first way is done.
            for (const int index : {2, 1}) {
                ASSERT_TRUE(choose(*p.picker, index, way));
                // The test waits for the chosen value to match the quality at that index, since
                // some ways deliver the choice through later events.
                ASSERT_TRUE(waitUntil([&] { return p.chosen() == qualities[index]; }))
                    << "still " << p.chosen().label();
                EXPECT_EQ(p.picker->currentText().toStdString(), qualities[index].label());
            }
            // A screenshot is saved only for the click-in-list way, once per picker.
            if (way == ChoiceWay::clickInList) {
                EXPECT_FALSE(
                    saveScreenshot(*page, QStringLiteral("shell"),
                                   QStringLiteral("quality_clicked_in_list_") + QLatin1String(p.what))
                        .isEmpty());
            }
        }
    }
}

} // namespace
} // namespace sorvalind::test
