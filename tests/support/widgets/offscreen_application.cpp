#include "support/widgets/offscreen_application.h"

#include "reader/secret_field_keys_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <memory>

namespace sorvalind::test {

namespace {

class OffscreenApplication : public ::testing::Environment {
public:
    explicit OffscreenApplication(const char* programName) : name_(const_cast<char*>(programName)) {}

    void SetUp() override {
        // scripts/with-reader runs them on an X server instead, where Qt's
        // accessibility bridge is on and tells what a screen reader hears.
        qputenv("QT_QPA_PLATFORM",
                qEnvironmentVariable("SORVALIND_TEST_PLATFORM", QStringLiteral("offscreen")).toUtf8());
        // Only the fonts every machine here has, whatever else is installed.
        qputenv("FONTCONFIG_FILE", SORVALIND_TEST_FONTS_CONFIG);
        qputenv("QT_SCALE_FACTOR", "1");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("LANG", "en_US.UTF-8");
        qputenv("LC_ALL", "en_US.UTF-8");
        // The desktop's own theme and settings must not reach the tests.
        qunsetenv("QT_QPA_PLATFORMTHEME");
        qunsetenv("QT_STYLE_OVERRIDE");
        static int argc = 1;
        static char* argv[] = {name_, nullptr};
        // The program's own, which keeps the password keys from the
        // accessibility bus.
        application_ = std::make_unique<SecretFieldKeysApplication>(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        QApplication::setFont(font);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (auto effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                            Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox, Qt::UI_General})
            QApplication::setEffectEnabled(effect, false);
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override { application_.reset(); }

private:
    char* name_;
    std::unique_ptr<QApplication> application_;
};

} // namespace

void registerOffscreenApplication(const char* programName) {
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication(programName));
}

} // namespace sorvalind::test
