#pragma once

#include "views/tessar_info/tessar_info_view.h"

#include <QString>

#include <any>

class QWidget;

namespace merrow {

class AppServices;
class Navigator;

// The caller-information parts as the call screen and the caller-information page embed them, each
// with its own controller over the application's repositories.
QWidget *buildTessarInfoCRMView(AppServices &services, QWidget *parent, const QString &number);
QWidget *buildTessarInfoQELView(AppServices &services, QWidget *parent, const QString &clientId, const QString &number);
// Passes a new number or client id to a part made above (other widgets are left alone).
void setTessarInfoCRMNumber(QWidget *crm, const QString &number);
void setTessarInfoQELClientId(QWidget *qel, const QString &clientId);

// The page of the route "TessarInfoView" for `arguments` (TessarInfoArgs; anything else is logged
// and shows an empty page); its back arrow pops `navigator`.
QWidget *buildTessarInfoView(AppServices &services, Navigator &navigator, const std::any &arguments);

} // namespace merrow
