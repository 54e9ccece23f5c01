#pragma once

#include "bloc/bloc.h"
#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "views/directory/directory_page_parts.h"

#include <QWidget>

class QStackedWidget;

namespace merrow {

class DirectoryStatePages;
class EmptyPage;
class RowListView;
class UrlLauncher;

// The visitors on the company's site now: name or phone, the page last seen (a link) and the time on
// the site; each row's menu calls, opens the SMS chat or the caller information, or copies the
// number. It owns its controller.
class ClientsOnSiteView : public QWidget {
    Q_OBJECT
public:
    ClientsOnSiteView(BlocHandle<ClientsOnSiteBloc> bloc, DirectoryRowActions actions, UrlLauncher &launcher,
                      QWidget *parent = nullptr);
    ~ClientsOnSiteView() override;

    ClientsOnSiteBloc &bloc() const { return *m_bloc; }
    DirectoryStatePages *pages() const { return m_pages; }
    RowListView *list() const { return m_list; }
    // The empty page while it is shown, else null.
    EmptyPage *emptyPage() const;
    void openMenu(int row);

private:
    void render(const ClientsOnSiteState &state);
    void renderLoaded(const std::vector<ClientOnSite> &visitors);
    void call(const ClientOnSite &visitor);

    BlocHandle<ClientsOnSiteBloc> m_bloc;
    DirectoryRowActions m_actions;
    std::vector<ClientOnSite> m_shown;
    DirectoryStatePages *m_pages = nullptr;
    QStackedWidget *m_stack = nullptr;
    RowListView *m_list = nullptr;
    EmptyPage *m_empty = nullptr;
};

} // namespace merrow
