#include "app/qel_app.h"

#include "app/app_routes.h"
#include "app/app_services.h"
#include "app/authentication_listener.h"
#include "repositories/authentication_repository.h"
#include "repositories/connectivity_repository.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/styles.h"
#include "ui/theme_animation.h"

#include <QApplication>
#include <QPalette>
#include <QPixmapCache>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace merrow {

QelApp::QelApp(AppServices &services, TimeSource time, QString supportChatUrl, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("QelApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // Warm the picture cache so pages that show it later don't wait for it.
    QPixmap warm(QStringLiteral(":/assets/images/vedaz/vedaz9.png"));
    if (!warm.isNull())
        QPixmapCache::insert(QStringLiteral(":/assets/images/vedaz/vedaz9.png"), warm);

    // Snack bars of every page share one overlay on the window, timed by the program's timers.
    SnackBarHost::install(this, *time.timers);

    m_theme = new ThemeAnimation(ThemeAnimation::defaultDuration, this);
    m_navigator = new Navigator(m_stack, getRoutes(services), this);
    // The main route's controller follows the route on top.
    services.provideInstance<Navigator>(m_navigator);
    m_navigator->pushNamed(QStringLiteral("/"));

    // The authentication controller lives as long as the root, with the application-wide repository.
    m_authentication.reset(
        new AuthenticationBloc(services.get<AuthenticationRepository>(), services.get<ConnectivityRepository>(), time));
    // The main page's menu signs out through it.
    services.provideInstance<AuthenticationBloc>(m_authentication.get());
    m_listener = new AuthenticationListener(*m_navigator, *time.timers, std::move(supportChatUrl), this);
    AuthenticationBloc *bloc = m_authentication.get();
    listenBloc(this, bloc, [this](const AuthenticationState &state) { m_listener->onStatus(state.status); });
}

QelApp::~QelApp() = default;

void applyTheme()
{
    registerFonts();
    QFont font(QStringLiteral("Roboto"));
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, QColor::fromRgba(0x7F276AC4));
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4B, 0xAE, 0x50));
    QApplication::setPalette(palette);
    qApp->setStyleSheet(styles::applicationStyleSheet());
}

} // namespace merrow
