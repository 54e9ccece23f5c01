/*
 * Builds the sign-in page as a stack of two pages, the credentials form and the account choice,
 * and keeps both in step with a LoginBloc. Data runs in a circle: typing, buttons and account
 * cards add events to the bloc, and its states come back to render, which sets the page, the
 * texts, the errors, the spinner and the cards. A second subscription feeds announce, which shows
 * failures in a snack bar. The widgets must exist before the subscriptions start, and the page
 * order, form at 0 and accounts at 1, is relied on by render and showEvent.
 */
#include "views/login/login_view.h"

#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/form/form_fields.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/card_button.h"
#include "ui/widgets/privacy_policy.h"
#include "ui/widgets/tr_label.h"
#include "ui/widgets/wrapping_text.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace merrow {

namespace {

// The error a field shows: none while untouched or valid, else its validation error's text.
template <class Input>
std::optional<QString> shownError(const Input &input)
{
    // Purity is tested before validity, so a field nobody has touched shows no error even if its
    // empty value is invalid. The nullopt also clears an earlier error, since render passes every
    // result to setErrorText.
    if (input.isPure)
        return std::nullopt;
    if (auto error = input.error())
        return text(*error);
    return std::nullopt;
}

} // namespace

// The launcher inside `links` is held by reference, also after the move into m_links, so it must
// outlive the view.
LoginView::LoginView(BlocHandle<LoginBloc> bloc, LoginPageLinks links, LoginRoutesArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_links(std::move(links)), m_bloc(std::move(bloc))
{
    setObjectName(QStringLiteral("LoginView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildForm());
    m_pages->addWidget(buildAccounts());
    layout->addWidget(m_pages);

    // Subscribe only after both pages are built: render uses the fields, the submit slot and the
    // account list without null checks.
    bindView(this, m_bloc.get(), [this](const LoginState &state) { render(state); });
    // Effects run once per new state (the controller never emits an equal one), never on a repaint.
    listenBloc(this, m_bloc.get(), [this](const LoginState &state) { announce(state); });

    if (!m_arguments.message.isEmpty()) {
        // Once the page is in its window; stays until dismissed.
        QTimer::singleShot(0, this, [this] {
            // The bar gets a link only when the arguments carry an address. The timer has the view
            // as its context, so the callback is dropped if the view is destroyed first and may
            // read the members freely.
            std::optional<SnackBarLink> link;
            if (!m_arguments.link.isEmpty())
                link.emplace(SnackBarLink{m_arguments.link, m_arguments.linkText, m_links.launcher});
            new SnackBarAlert(this, m_arguments.message, false, std::move(link));
        });
    }
}

LoginView::~LoginView() = default;

// Builds page 0 and sets the field, button and spinner members. The page has no parent until the
// constructor adds it to the stack. The stretches above and below the form share the spare height,
// which centres the form and pushes the privacy policy to the bottom.
QWidget *LoginView::buildForm()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("LoginForm"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 12);
    column->addStretch();
    auto *logo = SvgPicture::ofWidth(QStringLiteral(":/assets/images/logo/logo_big.svg"), 210, page);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    // Each edit goes to the bloc as an event, and Enter in either field takes the same path as the
    // login button. No validator is set here: error texts come from the bloc's state through
    // render.
    m_username = new LoginField({.hintText = tr("SIP account name / Email"),
                                 .labelText = tr("Username"),
                                 .maxLength = 120,
                                 .validator = {},
                                 .onChanged = [this](const QString &text) { m_bloc->add(LoginUsernameChanged{text}); },
                                 .onFieldSubmitted = [this] { submit(); },
                                 .errorText = std::nullopt},
                                page);
    m_username->setObjectName(QStringLiteral("usernameField"));
    column->addWidget(m_username);
    m_password =
        new PasswordField({.hintText = tr("Password"),
                           .labelText = tr("Password"),
                           .maxLength = 120,
                           .validator = {},
                           .onChanged = [this](const QString &text) { m_bloc->add(LoginPasswordChanged{text}); },
                           .onFieldSubmitted = [this] { submit(); },
                           .errorText = std::nullopt},
                          page);
    m_password->setObjectName(QStringLiteral("passwordField"));
    column->addWidget(m_password);

    auto *forgot = new HyperlinkButton({.text = tr("Forgot your password?"),
                                        .url = m_links.forgotPasswordUrl,
                                        .color = palette::green,
                                        .fontSize = 14,
                                        .launcher = m_links.launcher},
                                       page);
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    column->addWidget(forgot, 0, Qt::AlignRight);
    column->addSpacing(8);

    // The spinner takes the button's place and size, so nothing around it moves.
    m_submitSlot = new QStackedWidget(page);
    m_submitSlot->setObjectName(QStringLiteral("submitSlot"));
    m_loginButton = new PrimaryButton({.text = tr("Login"), .onPressed = [this] { submit(); }, .fontSize = 18});
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    // A stacked widget stretches its pages over its whole area; the box takes that stretch so that
    // the button inside keeps its own size in the centre. The spinner gets the same kind of box.
    auto *buttonBox = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttonBox);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(m_loginButton, 0, Qt::AlignCenter);
    m_submitSlot->addWidget(buttonBox);
    m_progress = new CircularProgressIndicator(palette::green, 4, 36);
    m_progress->setObjectName(QStringLiteral("loginProgress"));
    auto *progressBox = new QWidget;
    auto *progressRow = new QHBoxLayout(progressBox);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(m_progress, 0, Qt::AlignCenter);
    m_submitSlot->addWidget(progressBox);
    // The height is fixed from the button's hint, so the slot's height does not depend on which of
    // its two pages is showing.
    m_submitSlot->setFixedHeight(m_loginButton->sizeHint().height());
    m_submitSlot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_submitSlot);
    column->addStretch();
    column->addWidget(new PrivacyPolicy(m_links.siteUrl, m_links.personalDataEmail, m_links.launcher, page));
    return page;
}

// Builds page 1 with an empty list; renderAccounts fills m_accountRows later. The list's height is
// not set here but in resizeEvent and render, from the display height.
QWidget *LoginView::buildAccounts()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AccountsForm"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);

    auto *header = new QHBoxLayout;
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("accountsBack"));
    back->setToolTip(tr("Back"));
    back->setIconSize(QSize(24, 24));
    back->setIcon(tintedIcon(QStringLiteral("arrow_back"), palette::dark));
    back->setAutoRaise(true);
    // The click does not turn the page itself. It asks the bloc for a reset, and render goes back
    // to the form once a state with the form status arrives.
    connect(back, &QToolButton::clicked, this, [this] { m_bloc->add(LoginReset{}); });
    header->addWidget(back);
    auto *title = new TrLabel(QStringLiteral("Select SIP account:"), page);
    title->setObjectName(QStringLiteral("accountsTitle"));
    followWindowWidth(title, [title](double w) { title->setFont(styles::roboto(styles::getFontSizeExtraLarge(w))); });
    header->addWidget(title, 1);
    column->addLayout(header);

    m_accountList = new QScrollArea(page);
    m_accountList->setObjectName(QStringLiteral("accountList"));
    // Lets the scroll area fit its content to the viewport's width; with the horizontal bar off,
    // wider rows could not be scrolled into view.
    m_accountList->setWidgetResizable(true);
    m_accountList->setFrameShape(QFrame::NoFrame);
    m_accountList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_accountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_accountRows = new QVBoxLayout(content);
    // Room between the cards and the scroll bar.
    m_accountRows->setContentsMargins(0, 4, 12, 4);
    m_accountRows->setSpacing(8);
    m_accountList->setWidget(content);
    column->addWidget(m_accountList);
    column->addStretch();
    column->addWidget(new PrivacyPolicy(m_links.siteUrl, m_links.personalDataEmail, m_links.launcher, page));
    return page;
}

void LoginView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list gets the display height less 150 pixels for what surrounds it, and never a negative
    // height: 700 gives 550, while 120 gives 0. The pointer is null until buildAccounts has run.
    if (m_accountList)
        m_accountList->setFixedHeight(std::max(0, int(styles::displayHeight(this)) - 150));
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown again, for example when its window is restored. Focus already inside the
    // view is then left alone, so someone typing the password is not thrown back to the username.
    // With no focused widget at all, isAncestorOf(nullptr) is false and the username gets the
    // focus.
    if (m_pages->currentIndex() == 0 && !isAncestorOf(QApplication::focusWidget()))
        m_username->setFocus(Qt::OtherFocusReason);
}

// Brings the widgets in line with one state and may run for any change, a single keystroke
// included, so texts and account rows are touched only where they differ.
void LoginView::render(const LoginState &state)
{
    // Must be worked out before the page is switched, because it compares the new status with the
    // page still showing. It is true only on the way from the accounts to the form, so ordinary
    // form updates do not pull the focus out of the password field.
    const bool backToForm = state.status == LoginStatus::form && m_pages->currentIndex() != 0;
    m_pages->setCurrentIndex(state.status == LoginStatus::form ? 0 : 1);
    if (backToForm && isVisible())
        m_username->setFocus(Qt::OtherFocusReason);
    // A reset empties the fields; typing never comes back here with another text.
    if (m_username->text() != state.username.value)
        m_username->setText(state.username.value);
    if (m_password->text() != state.password.value)
        m_password->setText(state.password.value);
    m_username->setErrorText(shownError(state.username));
    m_password->setErrorText(shownError(state.password));
    const bool busy = state.formStatus == FormSubmissionStatus::inProgress;
    m_submitSlot->setCurrentIndex(busy ? 1 : 0);
    // Rebuilding the rows on every state would replace the cards needlessly. An absent list and an
    // empty one compare as different, so going from one to the other does rebuild.
    if (state.accounts != m_shownAccounts)
        renderAccounts(state.accounts);
    m_accountList->setFixedHeight(std::max(0, int(styles::displayHeight(this)) - 150));
}

// Replaces all rows of the account list. For each account it adds the host as a heading, the
// department names if there are any, then a card per SIP login or a disabled note when there are
// none. Font sizes and eliding are computed from the display width at this moment.
void LoginView::renderAccounts(const std::optional<std::vector<Account>> &accounts)
{
    m_shownAccounts = accounts;
    // takeAt hands over the layout item but not its widget, so both need deleting. Spacings and
    // the final stretch have no widget. deleteLater keeps a card alive until control is back in
    // the event loop, in case one of its own handlers is still running.
    while (QLayoutItem *item = m_accountRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const double width = styles::displayWidth(this);
    bool first = true;
    for (const Account &account : accounts.value_or(std::vector<Account>{})) {
        if (!first)
            m_accountRows->addSpacing(8); // between one account's cards and the next heading
        first = false;
        auto *host = new WrappingLabel;
        setWrappingText(host, account.host);
        host->setFont(styles::roboto(styles::getFontSizeLarge(width), 700));
        m_accountRows->addWidget(host);
        if (!account.departments.empty()) {
            QStringList names;
            for (const Department &department : account.departments)
                names << department.name;
            auto *departments = new QLabel;
            departments->setTextFormat(Qt::PlainText);
            departments->setFont(styles::roboto(styles::getFontSizeMedium(width)));
            departments->setStyleSheet(QStringLiteral("color: %1").arg(palette::grey.name()));
            const QString joined = names.join(QStringLiteral(", "));
            // Measured with the label's own metrics, so the font has to be set first. 48 pixels
            // are kept back from the display width: at 400 the names are cut to 352. The tooltip
            // keeps the full list.
            departments->setText(departments->fontMetrics().elidedText(joined, Qt::ElideRight, int(width) - 48));
            departments->setToolTip(joined);
            m_accountRows->addWidget(departments);
        }
        for (const QString &sip : account.sipForQel) {
            // The id and the login are captured by value, since `account` refers to an element of
            // a list that a later state can replace.
            const long long id = account.id;
            auto *card = new CardButton({.text = sip,
                                         .trailingIcon = QStringLiteral("chevron_right"),
                                         .trailingIconColor = palette::green,
                                         .onPressed = [this, id, sip] {
                                             // The choice has to be added before the submission,
                                             // which carries no account itself.
                                             m_bloc->add(LoginAccountSelectChanged{{id, sip}});
                                             m_bloc->add(LoginAccountSelectSubmit{});
                                         }});
            card->setObjectName(QStringLiteral("sipCard"));
            card->setProperty("sip", sip);
            card->label()->setFont(styles::roboto(styles::getFontSizeLarge(width)));
            m_accountRows->addWidget(card);
        }
        // The note and a thin line stand where the cards would be, so an account without logins
        // still shows under its host but offers nothing to choose.
        if (account.sipForQel.isEmpty()) {
            auto *none = new TrLabel(QStringLiteral("No sip accounts"));
            none->setObjectName(QStringLiteral("noSipAccounts"));
            none->setFont(styles::roboto(styles::getFontSizeLarge(width)));
            none->setEnabled(false);
            m_accountRows->addWidget(none);
            auto *divider = new QFrame;
            divider->setObjectName(QStringLiteral("divider"));
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,31);"));
            m_accountRows->addWidget(divider);
        }
    }
    // Takes the spare height below the rows, so a short list stays at the top. The clearing loop
    // removes it with the rows, hence it is added on each rebuild.
    m_accountRows->addStretch();
}

// Runs from listenBloc, apart from render, and reacts to the failure status alone; other states
// pass without a message.
void LoginView::announce(const LoginState &state)
{
    if (state.formStatus == FormSubmissionStatus::failure)
        new SnackBarAlert(this, LoginBloc::failureText(state));
}

void LoginView::submit()
{
    // The fields' texts: keystrokes still queued for the controller count too (they reach it
    // before the submission does).
    LoginState typed;
    // `typed` serves only for the check. dirty marks both values as edited, and a form that cannot
    // be submitted ends here, with neither a message nor an event.
    typed.username = Username::dirty(m_username->text());
    typed.password = Password::dirty(m_password->text());
    if (!LoginBloc::canSubmit(typed))
        return;
    new SnackBarInfo(this, tr("Authentication in progress"));
    // Carries no credentials: the bloc already has them from the change events the fields sent.
    m_bloc->add(LoginSubmitted{});
}

} // namespace merrow
