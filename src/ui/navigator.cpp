#include "ui/navigator.h"

#include "core/app_logs.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace merrow {

// Covers the host while a page comes in: the old page's picture, and over it the new page's
// picture fading in and sliding up into place. Takes no input; gone when the animation ends.
class PageTransitionOverlay : public QWidget {
public:
    PageTransitionOverlay(QWidget *host, QPixmap from, QPixmap to, const PageTransition &transition)
        : QWidget(host), m_from(std::move(from)), m_to(std::move(to)), m_slide(transition.slideFraction),
          m_animation(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("PageTransition"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(host->rect());
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(int(transition.duration.count()));
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        raise();
        show();
        m_animation->start();
    }

    QVariantAnimation *animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The slide decelerates (fast out, slow in); the fade eases in.
        static const QEasingCurve slide = [] {
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
            return curve;
        }();
        static const QEasingCurve fade = [] {
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
            return curve;
        }();
        const double t = m_animation->currentValue().toDouble();
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.drawPixmap(0, 0, m_from);
        painter.setOpacity(fade.valueForProgress(t));
        painter.drawPixmap(QPointF(0, height() * m_slide * (1.0 - slide.valueForProgress(t))), m_to);
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    double m_slide;
    QVariantAnimation *m_animation;
};

Navigator::Navigator(QStackedWidget *host, std::vector<Route> routes, QObject *parent)
    : QObject(parent), m_host(host), m_routes(std::move(routes))
{}

Navigator::~Navigator() = default;

QVariantAnimation *Navigator::runningTransition() const
{
    return m_overlay ? m_overlay->animation() : nullptr;
}

void Navigator::finishTransition()
{
    if (m_overlay)
        m_overlay->animation()->setCurrentTime(m_overlay->animation()->duration()); // emits finished
    delete m_overlay.data();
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
    addPage(name, route->build(arguments), old.empty() ? nullptr : old.back().page.data());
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
    addPage(name, page, topPage());
}

void Navigator::addPage(const QString &name, QWidget *page, QWidget *from)
{
    m_stack.push_back(Entry{name, page});
    if (m_host && page)
        m_host->addWidget(page);
    if (from && page)
        animate(from, page);
    show();
}

void Navigator::animate(QWidget *from, QWidget *to)
{
    finishTransition();
    if (!m_host || m_transition.duration <= std::chrono::milliseconds(0) || !m_host->isVisible()
        || m_host->size().isEmpty())
        return;
    // Both pictures at the host's size: the new page is laid out before it is first shown.
    to->resize(m_host->size());
    if (to->layout())
        to->layout()->activate();
    QPixmap before = from->isVisible() ? from->grab() : QPixmap();
    QPixmap after = to->grab();
    m_overlay = new PageTransitionOverlay(m_host, std::move(before), std::move(after), m_transition);
}

void Navigator::pop()
{
    if (!canPop())
        return;
    Entry entry = std::move(m_stack.back());
    m_stack.pop_back();
    // The page below comes to the front before the popped one leaves the host, so that the keyboard
    // goes back to it rather than to whatever follows the popped page.
    show();
    if (entry.page) {
        if (m_host)
            m_host->removeWidget(entry.page);
        entry.page->deleteLater();
    }
    focusTopPage();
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
    if (m_host && topPage()) {
        QWidget *page = topPage();
        // A page that chose no widget for the keyboard takes it itself: left to the stack, it would
        // go to the page's first control (the back arrow), which then looks pressed.
        if (!page->focusWidget())
            page->setFocus(Qt::OtherFocusReason);
        m_host->setCurrentWidget(page);
        focusTopPage();
    }
    Q_EMIT topRouteChanged(topRouteName());
}

void Navigator::focusTopPage()
{
    QWidget *page = topPage();
    if (!m_host || !page)
        return;
    QWidget *focused = page->window()->focusWidget();
    if (focused && (focused == page || page->isAncestorOf(focused)) && focused->isVisibleTo(page))
        return;
    // The widget that had the keyboard when the page was last on top, else the page itself: a field
    // of the page below never keeps it, and no control shows a focus ring it was not given.
    QWidget *last = page->focusWidget();
    if (last && last != page && last->isVisibleTo(page) && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

} // namespace merrow
