#include "ui/navigator.h"

#include "core/app_logs.h"

namespace merrow {

Navigator::Navigator(QStackedWidget *host, std::vector<Route> routes, QObject *parent)
    : QObject(parent), m_host(host), m_routes(std::move(routes))
{
}

const Navigator::Route *Navigator::find(const QString &name) const
{
    for (const Route &route : m_routes)
        if (route.name == name)
            return &route;
    return nullptr;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Route &route : m_routes)
        names << route.name;
    return names;
}

bool Navigator::pushNamed(const QString &name, const std::any &arguments)
{
    const Route *route = find(name);
    if (!route) {
        log().w(QStringLiteral("Navigator:pushNamed unknown route ") + name);
        return false;
    }
    push(name, route->build(arguments));
    return true;
}

bool Navigator::pushNamedAndRemoveAll(const QString &name, const std::any &arguments)
{
    const Route *route = find(name);
    if (!route) {
        log().w(QStringLiteral("Navigator:pushNamedAndRemoveAll unknown route ") + name);
        return false;
    }
    std::vector<Entry> old = std::move(m_stack);
    m_stack.clear();
    push(name, route->build(arguments));
    for (Entry &entry : old) {
        if (entry.page) {
            if (m_host)
                m_host->removeWidget(entry.page);
            entry.page->deleteLater();
        }
    }
    return true;
}

void Navigator::push(const QString &name, QWidget *page)
{
    m_stack.push_back(Entry{name, page});
    if (m_host && page)
        m_host->addWidget(page);
    show();
}

void Navigator::pop()
{
    if (!canPop())
        return;
    Entry entry = std::move(m_stack.back());
    m_stack.pop_back();
    if (entry.page) {
        if (m_host)
            m_host->removeWidget(entry.page);
        entry.page->deleteLater();
    }
    show();
}

QString Navigator::topRouteName() const
{
    return m_stack.empty() ? QString() : m_stack.back().name;
}

QWidget *Navigator::topPage() const
{
    return m_stack.empty() ? nullptr : m_stack.back().page.data();
}

void Navigator::show()
{
    if (m_host && topPage())
        m_host->setCurrentWidget(topPage());
    Q_EMIT topRouteChanged(topRouteName());
}

} // namespace merrow
