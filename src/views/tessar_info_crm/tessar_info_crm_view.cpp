/*
 * Shows the CRM data of one phone number in a panel that is rebuilt when the controller's state or
 * the number changes. A request goes out on construction, on Retry, and when the loaded data
 * belongs to another number. The answer arrives as a new state, for which the base class calls
 * render(); that runs requestIfNeeded(), rememberShown() and, on a change, buildContent().
 * m_requested keeps redraws from asking again for the same number.
 */
#include "views/tessar_info_crm/tessar_info_crm_view.h"

#include "core/translations.h"
#include "models/helpers/transformer_helper.h"
#include "ui/buttons/custom_button.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"
#include "ui/widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace merrow {

namespace {

QLabel *selectableLine(const QString &text, double size, int weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setWrappingText(label, text);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styles::TextStyle{styles::roboto(size, weight), palette::text85}.apply(label);
    return label;
}

} // namespace

TessarInfoCRMView::TessarInfoCRMView(BlocHandle<TessarInfoCRMBloc> bloc, QString number, UrlLauncher &launcher,
                                     QWidget *parent)
    : TessarInfoPanel(QStringLiteral("TessarInfoCRMView"), parent), m_bloc(std::move(bloc)),
      m_number(std::move(number)), m_launcher(launcher)
{
    // Bound here and not in the base constructor, because the handlers call virtual methods that
    // exist only once this class is being built. It precedes request(), so the states that follow
    // are seen.
    bindController(*m_bloc);
    request();
}

TessarInfoCRMView::~TessarInfoCRMView() = default;

void TessarInfoCRMView::setNumber(QString number)
{
    if (number == m_number)
        return;
    m_number = std::move(number);
    // With data loaded for another number this asks for the new one. In the empty or error form it
    // only redraws with the new number, and Retry then asks for it.
    render();
}

void TessarInfoCRMView::request()
{
    // Noted for requestIfNeeded(). Retry comes straight here and so asks again whatever was noted.
    m_requested = m_number;
    m_bloc->add(TessarInfoCRMRequestEvent{m_number, std::nullopt});
}

void TessarInfoCRMView::announceError()
{
    if (const std::optional<QString> message = errorToShow<TessarInfoCRMErrorState>(m_bloc->state())) {
        showErrorMessage(*message);
        // The false reports the message as shown; errorToShow() gives a message only while the
        // error's showMessage is set.
        m_bloc->add(TessarInfoCRMShowErrorMessageEvent{*message, false});
    }
}

void TessarInfoCRMView::requestIfNeeded()
{
    // If the number becomes B while A is loading, nothing is sent yet. When A's data arrives it
    // does not match B, and B is asked for then.
    const auto *loaded = std::get_if<TessarInfoCRMLoadedState>(&m_bloc->state());
    if (loaded && loaded->number != m_number && m_requested != m_number)
        request();
}

bool TessarInfoCRMView::rememberShown()
{
    // The empty and error forms show the view's own number.
    if (m_shown == m_bloc->state() && m_shownNumber == m_number)
        return false;
    // m_shown starts empty and an empty optional equals no state, so the first render gets its
    // content.
    m_shown = m_bloc->state();
    m_shownNumber = m_number;
    return true;
}

QWidget *TessarInfoCRMView::buildContent()
{
    const TessarInfoCRMState &state = m_bloc->state();
    if (std::holds_alternative<TessarInfoCRMLoadingState>(state))
        return loadingView();
    if (const auto *loaded = std::get_if<TessarInfoCRMLoadedState>(&state))
        return buildLoaded(*loaded);
    // The error state ends here too, so a failed request leaves the number and a Retry button.
    return buildEmpty();
}

QWidget *TessarInfoCRMView::buildEmpty()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("crmEmpty"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *number = selectableLine(TransformerHelper::prettyDirectionTransformer(m_number), 16, 500, box);
    number->setObjectName(QStringLiteral("crmNumber"));
    layout->addWidget(number);
    auto *retry = new PrimaryButton({.text = tr("Retry"), .onPressed = [this] { request(); }}, box);
    retry->setObjectName(QStringLiteral("crmRetry"));
    layout->addWidget(retry, 0, Qt::AlignCenter);
    return box;
}

QWidget *TessarInfoCRMView::buildLoaded(const TessarInfoCRMLoadedState &state)
{
    const CRMCallData &caller = state.data;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("crmLoaded"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString name = caller.getClientName();
    const QString prettyNumber = TransformerHelper::prettyDirectionTransformer(state.number);
    // Without a name the number takes this line, and the smaller number line below is left out so
    // that it is not shown twice.
    auto *nameLine = selectableLine(name.isEmpty() ? prettyNumber : name, 18, 500, box);
    nameLine->setObjectName(QStringLiteral("crmName"));
    layout->addWidget(nameLine);
    if (const QString organizations = caller.getOrganizationsNames(); !organizations.isEmpty()) {
        auto *line = selectableLine(organizations, 14, 400, box);
        line->setObjectName(QStringLiteral("crmOrganizations"));
        layout->addWidget(line);
    }
    if (!name.isEmpty()) {
        auto *line = selectableLine(prettyNumber, 14, 400, box);
        line->setObjectName(QStringLiteral("crmNumber"));
        layout->addWidget(line);
    }
    auto *links = new QHBoxLayout;
    links->setSpacing(0);
    links->addStretch(1);
    // The captions also form the object names: "Lead" gives "crmLead". Changing a caption changes
    // the name by which the button is found.
    const std::pair<const char *, QString> buttons[] = {
        {"Lead", caller.lead}, {"Deal", caller.deal}, {"Contact", caller.contact}};
    for (const auto &[caption, url] : buttons) {
        if (url.isEmpty())
            continue;
        // The handler takes its own copy of the url, since the array is gone by the time the
        // button is pressed.
        auto *button =
            new SecondaryButton({.text = QString::fromLatin1(caption),
                                 .onPressed = [this, url = url] { UriHelper::launch(this, url, m_launcher); }},
                                box);
        button->setObjectName(QStringLiteral("crm") + QString::fromLatin1(caption));
        button->setToolTip(plainToolTip(url));
        links->addWidget(button);
    }
    links->addStretch(1);
    layout->addLayout(links);
    return box;
}

} // namespace merrow
