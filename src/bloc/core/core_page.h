#pragma once

#include <QWidget>

namespace merrow {

// The signed-in main page of the route "/core".
class CorePage : public QWidget {
    Q_OBJECT
public:
    explicit CorePage(QWidget *parent = nullptr);
};

} // namespace merrow
