#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <any>
#include <chrono>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace merrow {

class PageTransitionOverlay;

// How a page comes in: it fades in while sliding up from a quarter of the page's height below
// its place (the old page stays under it until it is covered). A zero duration shows the page at once.
struct PageTransition {
    static constexpr std::chrono::milliseconds defaultDuration{300};
    std::chrono::milliseconds duration = defaultDuration;
    double slideFraction = 0.25; // of the page height
};

// Named routes over a stack of pages. A page widget is created by its route's builder with the
// route's arguments and deleted when it leaves the stack (with the controllers it owns). The stack
// changes at once; only the picture of the incoming page is animated (see PageTransition).
class Navigator : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const std::any &arguments)>;
    struct Route {
        QString name;
        Builder build;
    };

    Navigator(QStackedWidget *host, std::vector<Route> routes, QObject *parent = nullptr);
    ~Navigator() override;

    void setPageTransition(PageTransition transition) { m_transition = transition; }
    const PageTransition &pageTransition() const { return m_transition; }
    // The running page animation, if any (tests move or finish it instead of waiting).
    QVariantAnimation *runningTransition() const;
    // Ends a running page animation: the page is shown in its place.
    void finishTransition();

    // Pushes the named route. An unknown name is logged and ignored (returns false).
    bool pushNamed(const QString &name, const std::any &arguments = {});
    // Replaces the whole stack with the named route.
    bool pushNamedAndRemoveAll(const QString &name, const std::any &arguments = {});
    // Pushes a page that has no name in the table (dialogs, sub-pages).
    void push(const QString &name, QWidget *page);
    void pop();
    bool canPop() const { return m_stack.size() > 1; }

    QString topRouteName() const;
    QWidget *topPage() const;
    QStringList routeNames() const;
    int depth() const { return static_cast<int>(m_stack.size()); }

Q_SIGNALS:
    // The route on top changed (pushed, popped or replaced).
    void topRouteChanged(const QString &name);

private:
    const Route *find(const QString &name) const;
    // Puts `page` on top, coming in over `from` (the page that was on top, if any).
    void addPage(const QString &name, QWidget *page, QWidget *from);
    void show();
    // Gives the keyboard to the page on top unless it has it already.
    void focusTopPage();
    void animate(QWidget *from, QWidget *to);

    QPointer<QStackedWidget> m_host;
    std::vector<Route> m_routes;
    struct Entry {
        QString name;
        QPointer<QWidget> page;
    };
    std::vector<Entry> m_stack;
    PageTransition m_transition;
    QPointer<PageTransitionOverlay> m_overlay;
};

} // namespace merrow
