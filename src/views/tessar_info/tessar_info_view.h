#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace merrow {

// What an opener of the caller-information page gives it.
struct TessarInfoArgs {
    QString clientId; // the web client id; may be empty
    QString number;   // the phone number; may be empty
    bool operator==(const TessarInfoArgs &) const = default;
};

// The caller information of a client id and a number outside a call: the CRM part (only for a
// number) over the visitor-analytics part, in a scrolling page titled "Tessarin info".
class TessarInfoView : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        std::function<QWidget *(QWidget *parent, const QString &number)> crmInfo;
        std::function<QWidget *(QWidget *parent, const QString &clientId, const QString &number)> qelInfo;
    };

    static QString routeName() { return QStringLiteral("TessarInfoView"); }

    // `back`: what the title bar's back arrow does (the route pops itself).
    TessarInfoView(TessarInfoArgs args, const Parts &parts, std::function<void()> back, QWidget *parent = nullptr);

    const TessarInfoArgs &args() const { return m_args; }
    QScrollArea *body() const { return m_scroll; }
    QWidget *crmPart() const { return m_crm; }
    QWidget *qelPart() const { return m_qel; }

private:
    TessarInfoArgs m_args;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_crm = nullptr;
    QWidget *m_qel = nullptr;
};

} // namespace merrow
