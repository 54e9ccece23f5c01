#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace merrow {

class AppServices;
class CoreBloc;
class VoIPBloc;

// Pages over the main page: pushed by name, and the top one closed.
struct PagesOverMainPage {
    std::function<void(QWidget *page, const QString &name)> push;
    std::function<void()> pop;
};

// Pushes the settings hub over the main page, for the main page's controllers.
void openSettingsView(AppServices &services, const PagesOverMainPage &pages, QPointer<CoreBloc> core,
                      QPointer<VoIPBloc> voip);

} // namespace merrow
