#pragma once

#include <QWidget>

namespace merrow {

class AppServices;

// The signed-in main page of the route "/core".
class CorePage : public QWidget {
    Q_OBJECT
public:
    explicit CorePage(AppServices &services, QWidget *parent = nullptr);
};

} // namespace merrow
