#include "shell/sign_in_form.h"
#include "shell/qt_text.h"

#include "shell/form_styles.h"
#include "shell/http_consent_view.h"
#include "shell/sign_in_texts.h"

#include "errors/api_error.h"
#include "errors/safe_error.h"
#include "kit/focus_ring.h"
#include "kit/gui_executor.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "kit/text_styles.h"
#include "model/app_coordinator.h"
#include "reader/accessible_text.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sorvalind {

namespace {

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLineEdit* field(std::string_view title, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(toQString(title));
    edit->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The style's focus on a field is a faint frame of the accent's tint.
    FocusRing::outside(edit, edit);
    tellPlaceholderDescription(*edit);
    return edit;
}

} // namespace

ConnectionSettingsView::ConnectionSettingsView(std::shared_ptr<AppCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)), coordinatorWatch_(new ModelAdapter(this)),
      modelWatch_(new ModelAdapter(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* title = plainLabel(this);
    title->setText(toQString(SignInTexts::section));
    applyTextStyle(title, TextStyle::title3, QFont::DemiBold);
    layout->addWidget(title);

    introduction_ = plainLabel(this);
    applyTextStyle(introduction_, TextStyle::body);
    applySecondaryStyle(introduction_);
    layout->addWidget(introduction_);

    fields_ = new QWidget(this);
    auto* form = new QFormLayout(fields_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    address_ = field(SignInTexts::serverURL, fields_);
    address_->setPlaceholderText(toQString(SignInTexts::addressPlaceholder));
    address_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    username_ = field(SignInTexts::username, fields_);
    username_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    password_ = field(SignInTexts::password, fields_);
    password_->setEchoMode(QLineEdit::Password);
    for (auto [text, edit] :
         {std::pair{SignInTexts::serverURL, address_}, std::pair{SignInTexts::username, username_},
          std::pair{SignInTexts::password, password_}}) {
        auto* label = new QLabel(fields_);
        label->setTextFormat(Qt::PlainText);
        label->setText(toQString(text));
        label->setBuddy(edit);
        form->addRow(label, edit);
    }
    layout->addWidget(fields_);

    blocked_ = plainLabel(this);
    blocked_->setText(toQString(SafeError::message(APIError::localHTTPRequired())));
    applyTextStyle(blocked_, TextStyle::callout);
    applyErrorStyle(blocked_);
    layout->addWidget(blocked_);

    consent_ = new HTTPConnectionConsent(this);
    layout->addWidget(consent_);

    errorLabel_ = new NoticeLabel(this);
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextStyle(errorLabel_, TextStyle::callout);
    applyErrorStyle(errorLabel_);
    layout->addWidget(errorLabel_);

    auto* row = new QHBoxLayout;
    auto* caption = plainLabel(this);
    caption->setWordWrap(false);
    caption->setText(toQString(SignInTexts::passwordCaption));
    applyTextStyle(caption, TextStyle::caption);
    applySecondaryStyle(caption);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addStretch(1);
    cancel_ = new QPushButton(menuText(toQString(SignInTexts::cancel)), this);
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_, 0, Qt::AlignVCenter);
    connect_ = new QPushButton(this);
    connect_->setAutoDefault(false);
    connect_->setDefault(true);
    // The style draws the default button's focus as its default frame alone.
    new FocusRing(connect_, connect_, 4);
    row->addWidget(connect_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addStretch(1);

    connect(address_, &QLineEdit::textChanged, this, [this] {
        // The example shows only while the field is empty, yet a reader
        // would read it as the field's description even over a URL.
        address_->setPlaceholderText(address_->text().isEmpty() ? toQString(SignInTexts::addressPlaceholder)
                                                                : QString());
        // Consent belongs to the exact address it was given for.
        allowHTTP_ = false;
        render();
    });
    connect(username_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(password_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(consent_, &HTTPConnectionConsent::acceptedToggled, this, [this](bool accepted) {
        allowHTTP_ = accepted;
        render();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(connect_, &QPushButton::clicked, this, [this] { startConnect(); });

    // The form follows whichever model the coordinator holds now.
    coordinatorWatch_->watch(coordinator_->model(), [this] { followModel(); });
    connect(coordinatorWatch_, &ModelAdapter::modelChanged, this, &ConnectionSettingsView::render);
    connect(modelWatch_, &ModelAdapter::modelChanged, this, &ConnectionSettingsView::render);
    followModel();
    render();
}

void ConnectionSettingsView::followModel() {
    modelWatch_->clear();
    if (const auto& model = coordinator_->model().value()) modelWatch_->watch(model->credentialsMissing());
}

bool ConnectionSettingsView::cancelShown() const {
    const auto& model = coordinator_->model().value();
    return model && model->configuration() && !model->credentialsMissing().value();
}

SignInFields ConnectionSettingsView::fields() const {
    return {address_->text().toStdString(), username_->text().toStdString(), password_->text().toStdString(),
            allowHTTP_, working_};
}

void ConnectionSettingsView::render() {
    const auto& model = coordinator_->model().value();
    const bool missing = model && model->credentialsMissing().value();
    introduction_->setText(toQString(missing ? SignInTexts::passwordMissing : SignInTexts::introduction));

    fields_->setEnabled(!working_);
    const SignInFields current = fields();
    const bool blocked = SignInAddress::isHTTPBlocked(current.address);
    const bool http = SignInAddress::isHTTP(current.address);
    blocked_->setVisible(blocked);
    consent_->setVisible(!blocked && http);
    consent_->setEnabled(!working_);
    consent_->setAccepted(allowHTTP_);

    errorLabel_->setNotice(error_ ? QString::fromStdString(*error_) : QString());
    errorLabel_->setVisible(error_.has_value());

    cancel_->setVisible(cancelShown());
    cancel_->setEnabled(!working_);
    connect_->setText(menuText(toQString(working_ ? SignInTexts::connecting : SignInTexts::connect)));
    connect_->setEnabled(connectEnabled(current));
}

void ConnectionSettingsView::prefill() {
    const auto& model = coordinator_->model().value();
    const auto& configuration = model ? model->configuration() : std::nullopt;
    address_->setText(configuration ? QString::fromStdString(configuration->url().absoluteString())
                                    : QString());
    username_->setText(configuration ? QString::fromStdString(configuration->username()) : QString());
    // Showing the form again is a fresh start for the address too: a saved
    // HTTP server asks for consent again even when the text did not change.
    allowHTTP_ = false;
    updateAccessibleName(*this, QString());
    if (model && model->credentialsMissing().value()) focusFirstField();
    render();
}

void ConnectionSettingsView::focusFirstField() {
    const auto& model = coordinator_->model().value();
    QLineEdit* first = model && model->credentialsMissing().value() ? password_ : address_;
    first->setFocus(Qt::OtherFocusReason);
}

void ConnectionSettingsView::startConnect() {
    if (!connectEnabled(fields())) return;
    working_ = true;
    error_.reset();
    // Qt would move the keyboard on from a field or button it disables. The
    // form holding it meanwhile reads as what it does, so that a reader told
    // of its focus hears it connect rather than an unnamed filler.
    QWidget* focused = QApplication::focusWidget();
    keyboardBefore_ = focused != nullptr && isAncestorOf(focused) ? focused : nullptr;
    if (keyboardBefore_) {
        updateAccessibleName(*this, toQString(SignInTexts::connecting));
        setFocus(Qt::OtherFocusReason);
    }
    render();
    const SignInFields current = fields();
    const TaskHandle task =
        coordinator_->connect(current.address, current.username, current.password, current.allowHTTP);
    task.whenFinished(guiExecutor(),
                      [self = QPointer<ConnectionSettingsView>(this)](const Outcome<void>& outcome) {
                          // A form closed meanwhile has nothing left to show.
                          if (!self) return;
                          if (outcome.hasValue()) {
                              self->password_->clear();
                              self->finishConnect(std::nullopt);
                          } else {
                              self->finishConnect(SafeError::message(outcome.error()));
                          }
                      });
}

void ConnectionSettingsView::finishConnect(std::optional<std::string> error) {
    working_ = false;
    render();
    // Unless the user took the keyboard elsewhere meanwhile.
    if (keyboardBefore_ && QApplication::focusWidget() == this) {
        QWidget* back = keyboardBefore_;
        if (!back->isEnabled() || !back->isVisible())
            back = connect_->isEnabled() ? static_cast<QWidget*>(connect_) : address_;
        back->setFocus(Qt::OtherFocusReason);
    }
    keyboardBefore_ = nullptr;
    // A form that connected goes with the model it replaced, named as it
    // was: a reader asks for the name of the focus it was told of only as
    // it takes the news in, which may be after this.
    if (!error) return;
    updateAccessibleName(*this, QString());
    // A turn after the keyboard is back and a reader was told so, so that
    // the message is spoken after the field, not cut short by it.
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(*error)]() mutable {
            // A new attempt under way has a message of its own to come.
            if (working_) return;
            error_ = std::move(message);
            render();
        },
        Qt::QueuedConnection);
}

void ConnectionSettingsView::cancel() {
    if (!cancelShown() || working_) return;
    password_->clear();
    coordinator_->setConnectionPresented(false);
}

void ConnectionSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from its minimised state keeps what was typed.
    if (!event->spontaneous()) prefill();
}

void ConnectionSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) password_->clear();
}

void ConnectionSettingsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (connect_->isEnabled()) startConnect();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (cancel_->isVisible() && cancel_->isEnabled()) {
            cancel();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sorvalind
