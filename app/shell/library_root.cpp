#include "shell/library_root.h"

#include "shell/main_window_factory.h"

#include "kit/first_tab_stop.h"
#include "kit/link_area.h"
#include "kit/plain_text.h"
#include "kit/scroll_area_focus.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "model/app_model.h"
#include "reader/scroll_area.h"
#include "server/app_links.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace sorvalind {

namespace {

constexpr int firstRunWidth = 640;
constexpr int symbolSize = 40;

} // namespace

LibraryRoot::LibraryRoot(std::shared_ptr<AppModel> model, std::shared_ptr<AppCoordinator> coordinator,
                         const ShellViews& views, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (model->configuration()) {
        factory_ = new MainWindowFactory(model, std::move(coordinator), views, this);
        connect(factory_, &MainWindowFactory::titleChanged, this, &LibraryRoot::titleChanged);
        layout->addWidget(factory_->build(this));
    } else {
        firstRun_ = true;
        layout->addWidget(views.firstRunPage ? views.firstRunPage(this)
                                             : buildFirstRun(std::move(coordinator), views));
    }
}

QString LibraryRoot::title() const {
    return factory_ ? factory_->title() : QStringLiteral("Sorvalind");
}

QWidget* LibraryRoot::buildFirstRun(std::shared_ptr<AppCoordinator> coordinator, const ShellViews& views) {
    auto* scroll = new ScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    leaveFocusToContent(*scroll);
    scroll->setBackgroundRole(QPalette::Window);

    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    auto* column = new QWidget(page);
    column->setMaximumWidth(firstRunWidth);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(column);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);

    // The header: 32 above, 12 between its lines, 12 below.
    stack->addSpacing(32);
    auto* symbol = new QLabel(column);
    symbol->setPixmap(symbolPixmap(QStringLiteral("music.note.house.fill"), QSize(symbolSize, symbolSize),
                                   accentColor(), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setObjectName(QStringLiteral("firstRunSymbol"));
    stack->addWidget(symbol);
    stack->addSpacing(12);
    QLabel* title = plainLabel(QStringLiteral("Connect your music"), column);
    applyTextStyle(title, TextStyle::largeTitle, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    stack->addSpacing(12);
    QLabel* subtitle = plainLabel(QStringLiteral("Sign in to your Navidrome server to get started."), column);
    applySecondaryStyle(subtitle);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    stack->addWidget(subtitle);
    stack->addSpacing(12);

    QWidget* form = views.signInForm ? views.signInForm(std::move(coordinator), column) : nullptr;
    if (form) stack->addWidget(form);

    const QString privacy = QString::fromUtf8(AppLinks::privacyPolicyURL.data(),
                                              static_cast<qsizetype>(AppLinks::privacyPolicyURL.size()));
    // The style's side margins, as the form's own layout has them, so that
    // the link lines up with the form's content rather than its outer edge.
    auto* linkRow = new QWidget(column);
    auto* linkLayout = new QVBoxLayout(linkRow);
    linkLayout->setContentsMargins(-1, 16, -1, 16);
    QLabel* linkText = plainLabel(QStringLiteral("Privacy Policy"), linkRow);
    // Room for the ring around the words, taken from the row's margin so
    // that the words still line up.
    constexpr int ringRoom = 4;
    linkText->setContentsMargins(ringRoom, 2, ringRoom, 2);
    linkLayout->setContentsMargins(linkRow->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) - ringRoom, 16,
                                   -1, 16);
    linkText->setStyleSheet(QStringLiteral("color: %1;").arg(accentColor().name()));
    // A link as the player's are: Tab reaches it, Return, Enter or Space
    // and a screen reader's Press open it, and a ring shows its focus.
    auto* link = new LinkArea(linkText, 4, linkRow);
    link->setObjectName(QStringLiteral("privacyPolicy"));
    link->setAccessibleName(linkText->text());
    link->setAccessibleDescription(QStringLiteral("Opens in your web browser"));
    link->setLinked(true);
    connect(link, &LinkArea::clicked, link, [privacy] { QDesktopServices::openUrl(QUrl(privacy)); });
    linkLayout->addWidget(link, 0, Qt::AlignLeft);
    stack->addWidget(linkRow);
    stack->addStretch(1);

    scroll->setWidget(page);
    // The page opens with the keyboard on the form's first field.
    if (QWidget* first = form ? firstTabStop(*form) : nullptr) first->setFocus(Qt::OtherFocusReason);
    return scroll;
}

} // namespace sorvalind
