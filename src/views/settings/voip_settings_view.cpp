/*
 * Builds a settings page with a check box for rejecting incoming calls and a STUN server field
 * with an apply button, and keeps it in step with a settings controller. Input goes to the
 * controller as events; its states come back through render(), which sets the check box, the
 * field's error and the button's visibility. Texts with filled-in values are set by retranslate(),
 * which runs once when the widgets exist and again on a language change. Applying starts in
 * applyPressed(), which asks first while calls are in progress, and ends in reconnect().
 */
#include "views/settings/voip_settings_view.h"

#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/form/form_fields.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/settings_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace merrow {

VoIPSettingsView::VoIPSettingsView(BlocHandle<VoIPSettingsBloc> bloc, QPointer<VoIPBloc> voip, Params params,
                                   QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_voip(std::move(voip)), m_params(std::move(params))
{
    setObjectName(routeName());
    // The callbacks below capture this raw pointer, so m_bloc must keep the same controller for as
    // long as the widgets can call them.
    VoIPSettingsBloc *controller = m_bloc.get();
    m_page = SettingsPage::fill(this, QStringLiteral("VoIP settings"), m_params.returnButtonHandler);

    QWidget *decline = settingsSection(QStringLiteral("declineInboundSection"));
    QVBoxLayout *declineColumn = sectionColumn(decline);
    declineColumn->addWidget(settingsLabel(QStringLiteral("Call control"), SettingsText::subTitle, decline));
    m_declineInbound = new SettingsCheckBox(
        QStringLiteral("Reject incoming calls while active conversation"),
        [controller](bool on) { controller->add(VoIPSettingsUpdateDeclineInboundEvent{on}); }, decline);
    m_declineInbound->setObjectName(QStringLiteral("declineInbound"));
    declineColumn->addWidget(m_declineInbound);
    m_page->addSection(decline);

    QWidget *stun = settingsSection(QStringLiteral("stunServerSection"));
    QVBoxLayout *stunColumn = sectionColumn(stun);
    stunColumn->addWidget(settingsLabel(QStringLiteral("Connection settings"), SettingsText::subTitle, stun));
    // The field gets its text from the state here; render() later sets only its error, not the
    // text.
    m_stunServer = new STUNServerField(
        controller->state().stunServer.value,
        OutlinedTextField::Params{
            .hintText = {},
            .labelText = tr("STUN server"),
            .maxLength = 253,
            .validator = {},
            .onChanged =
                [controller](const QString &text) { controller->add(VoIPSettingsUpdateUserSTUNServerEvent{text}); },
            .onFieldSubmitted = {},
            .errorText = std::nullopt,
        },
        stun);
    stunColumn->addWidget(m_stunServer);
    m_help = new QLabel(stun);
    m_help->setObjectName(QStringLiteral("stunHelp"));
    // The help text contains server names from the parameters; plain text keeps them from being
    // read as markup.
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    followWindowWidth(m_help, [this](double w) { m_help->setFont(styles::openSans(styles::getFontSizeSmall(w))); });
    stunColumn->addWidget(m_help);
    // Shown as it stands: the button's text is not translated.
    m_apply =
        new WarningButton({.text = QStringLiteral("Apply changes now"), .onPressed = [this] { applyPressed(); }}, stun);
    m_apply->setObjectName(QStringLiteral("applyChangesNow"));
    stunColumn->addWidget(m_apply, 0, Qt::AlignHCenter);
    m_page->addSection(stun);
    // Must come after all widgets are made: it writes to the field and the help label and, through
    // render(), to the check box and the button.
    retranslate();

    bindView(this, controller, [this](const VoIPSettingsState &state) { render(state); });
}

VoIPSettingsView::~VoIPSettingsView() = default;

void VoIPSettingsView::retranslate()
{
    m_stunServer->setLabelAndHint(tr("STUN server"), tr("For example: %1").arg(m_params.exampleStunServer));
    const QStringList &servers = m_params.defaultStunServers;
    // Names at most two servers: with three in the list, the text shows the first two and leaves
    // out the third.
    if (servers.size() >= 2)
        m_help->setText(tr("By default the STUN servers %1 and %2 are used. A server entered above is used first.")
                            .arg(servers.at(0), servers.at(1)));
    else if (servers.size() == 1)
        m_help->setText(
            tr("By default the STUN server %1 is used. A server entered above is used first.").arg(servers.at(0)));
    else
        m_help->setText(tr("No STUN server is used by default. A server entered above is used."));
    // The error message is made in render(), so it is set again here along with the other texts.
    render(m_bloc->state());
}

void VoIPSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void VoIPSettingsView::render(const VoIPSettingsState &state)
{
    m_declineInbound->showChecked(state.declineInbound);
    const std::optional<STUNServerValidationError> error = state.stunServer.error();
    // No error is passed on as nullopt, so that an earlier message does not stay under a corrected
    // entry.
    m_stunServer->setErrorText(error ? std::optional<QString>(text(*error)) : std::nullopt);
    m_apply->setVisible(state.formStatus == FormSubmissionStatus::success);
}

void VoIPSettingsView::applyPressed()
{
    // Rebuilding the user agent ends every call: with calls in progress, ask first.
    if (!m_voip || m_voip->state().calls().isEmpty()) {
        // A VoIP controller that is already destroyed counts as having no calls, so no question is
        // asked.
        reconnect();
        return;
    }
    // One question at a time: while the sheet is open a further press does nothing. The QPointer
    // turns null by itself once the sheet is destroyed, and asking works again.
    if (m_confirmation)
        return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("applyConfirmation"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 8);
    auto *question =
        new TrLabel(QStringLiteral("Applying the changes now ends the calls in progress. Apply them?"), content);
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignCenter);
    styles::getTextStyleForSettingsSubTitle(this).apply(question);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    column->addLayout(buttons);
    // Opened before the buttons are made, because their handlers need the sheet to dismiss it.
    // fitContent() at the end then measures the content with the buttons in it.
    m_confirmation = ModalBottomSheet::open(this, content);
    QPointer<ModalBottomSheet> sheet = m_confirmation;
    // The handlers hold guarded pointers to the sheet and the view, and check each before use,
    // since either may be gone when a button is pressed.
    QPointer<VoIPSettingsView> self(this);
    auto *no = new CancelButton({.text = tr("No"),
                                 .onPressed =
                                     [sheet] {
                                         if (sheet)
                                             sheet->dismiss();
                                     }},
                                content);
    no->setObjectName(QStringLiteral("confirmNo"));
    auto *yes = new WarningButton({.text = tr("Yes"),
                                   .onPressed =
                                       [self, sheet] {
                                           if (sheet)
                                               sheet->dismiss();
                                           if (self)
                                               self->reconnect();
                                       }},
                                  content);
    yes->setObjectName(QStringLiteral("confirmYes"));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    m_confirmation->fitContent();
}

// Shared end of both ways through applyPressed(). The form is reset even when there is no VoIP
// controller to reconnect.
void VoIPSettingsView::reconnect()
{
    if (m_voip)
        m_voip->add(ReconnectVoIPEvent{});
    m_bloc->add(ResetUserSTUNServerFormEvent{});
}

} // namespace merrow
