/*
 * Lists the visitors currently on the site and offers a menu on each row, from which a visitor can
 * be called. The constructor binds render() to the controller before sending the first load event,
 * and each state then selects the loading, error or content page. renderLoaded() builds the rows
 * and stores the same visitors in m_shown, where openMenu() finds them by row number. Only menu
 * requests are connected here; a plain tap on a row has no handler in this class.
 */
#include "views/clients_on_site/clients_on_site_view.h"

#include "bloc/clients_on_site/clients_on_site_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/row_list.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace merrow {

ClientsOnSiteView::ClientsOnSiteView(BlocHandle<ClientsOnSiteBloc> bloc, DirectoryRowActions actions,
                                     UrlLauncher &launcher, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ClientsOnSiteView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new DirectoryStatePages([this] { m_bloc->add(ClientsOnSiteLoadEvent{}); }, this);
    column->addWidget(m_pages);
    m_stack = new QStackedWidget(m_pages);
    m_list = new RowListView(&launcher, m_stack);
    m_list->setObjectName(QStringLiteral("visitors"));
    m_empty = new EmptyPage(QStringLiteral("Everyone is resting."), m_stack);
    // The order fixes the indexes that renderLoaded() uses: 0 for the list, 1 for the empty page.
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    m_pages->setContent(m_stack);
    connect(m_list, &RowListView::menuRequested, this, [this](int row) { openMenu(row); });

    bindView(this, m_bloc.get(), [this](const ClientsOnSiteState &state) { render(state); });
    listenBloc(this, m_bloc.get(), [this](const ClientsOnSiteState &state) {
        if (const auto *error = std::get_if<ClientsOnSiteErrorState>(&state))
            m_pages->announceError(error->message);
    });
    m_bloc->add(ClientsOnSiteLoadEvent{});
}

ClientsOnSiteView::~ClientsOnSiteView() = default;

EmptyPage *ClientsOnSiteView::emptyPage() const
{
    return m_stack->currentWidget() == m_empty ? m_empty : nullptr;
}

void ClientsOnSiteView::render(const ClientsOnSiteState &state)
{
    if (std::holds_alternative<ClientsOnSiteLoadingState>(state)) {
        m_pages->showLoading();
    } else if (std::holds_alternative<ClientsOnSiteErrorState>(state)) {
        m_pages->showError();
    } else {
        renderLoaded(std::get<ClientsOnSiteLoadedState>(state).list);
        m_pages->showContent();
    }
}

void ClientsOnSiteView::renderLoaded(const std::vector<ClientOnSite> &visitors)
{
    m_shown = visitors;
    const int linkLength = styles::getEllipsisLinkLength(this);
    std::vector<ListRow> rows;
    rows.reserve(visitors.size());
    for (const ClientOnSite &visitor : visitors) {
        ListRow row;
        row.picture = clients_on_site_rules::avatarPicture(visitor);
        row.leadingSize = 56;
        row.title = visitor.getClientTitle();
        // Only the visible text is shortened; the link target is worked out from the whole stored
        // page value.
        row.linkText = StrHelper::ellipsis(linkLength, visitor.lastShowedPage);
        row.linkUrl = clients_on_site_rules::pageLinkTarget(visitor.lastShowedPage);
        row.secondDetail = visitor.getDuration();
        rows.push_back(std::move(row));
    }
    m_list->setRows(std::move(rows));
    m_stack->setCurrentIndex(visitors.empty() ? 1 : 0);
}

void ClientsOnSiteView::call(const ClientOnSite &visitor)
{
    const CallViewContext &context = m_actions.context;
    // With the calls at their limit the screen still opens on the running calls; a call refused
    // because the SIP server is out of reach opens nothing.
    if (!context.placeCall(this, visitor.phone) && context.voip && !context.voip->canPlaceCalls())
        return;
    // Reached both by a placed call and by one refused at the limit. Nothing is pushed when
    // another page already lies over the first one.
    if (!context.canPop() && context.openCallView)
        context.openCallView(QString());
}

void ClientsOnSiteView::openMenu(int row)
{
    // Also covers an empty list: with no visitors, row 0 already fails the second test.
    if (row < 0 || row >= int(m_shown.size()))
        return;
    // Copied, because a reload can replace m_shown while the menu is open. The action captures
    // this copy and a guarded pointer, so it does nothing once the page is gone.
    const ClientOnSite visitor = m_shown[std::size_t(row)];
    DirectoryRowMenu menu{
        .number = visitor.phone,
        .clientId = visitor.googleClientId,
        .clearedNumber = visitor.getClearedPhoneNumber(),
        .infoAlwaysEnabled = true,
        .call = [self = QPointer<ClientsOnSiteView>(this), visitor] {
            if (self)
                self->call(visitor);
        },
    };
    openDirectoryRowMenu(m_list->viewport(), m_list->geometryOf(row).menu, this, m_actions, menu);
}

} // namespace merrow
