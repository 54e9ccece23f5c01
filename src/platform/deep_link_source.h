#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace merrow {

// Where links come from: the link that started the process, and the links that arrive while it
// runs (emitted as linkReceived on the Qt thread).
class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QString> initialLink() const = 0;

Q_SIGNALS:
    void linkReceived(const QString &link);
};

} // namespace merrow
