#pragma once

#include "core/clock.h"
#include "views/call_view_context.h"
#include "views/contact_book/contact_book_view.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace merrow {

class SimplePage;
class UrlLauncher;

// One line of the contact page: its title, the shown value and what tap and long press do.
class ContactTile : public QWidget {
    Q_OBJECT
public:
    ContactTile(const QString &icon, const QString &title, const QString &value, Timers &timers,
                QWidget *parent = nullptr);
    QString title() const;
    QString value() const;
    // The value shown cut to `length` characters.
    void setFullValue(QString value, int length);
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    static constexpr Millis kLongPress{500};

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_value;
    QString m_fullValue;
    Timers &m_timers;
    Timer m_longPress;
    bool m_pressed = false;
    bool m_longPressed = false;
};

// A colleague of the contact book: presence, name, the extension, every direction and the e-mail.
// A tap on a number calls it, a long press copies it; on the manager's own page taps do nothing.
// It has no controller: it reads the call controller of the page that opened it.
class ContactPageView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        CallViewContext context;
        UrlLauncher &launcher;
        Timers &timers;
        std::function<void(const QString &text)> setClipboard;
        std::function<void()> onBack;
    };

    static QString routeName() { return QStringLiteral("ContactPageView"); }

    ContactPageView(ContactPageArgs args, Dependencies dependencies, QWidget *parent = nullptr);

    const ContactPageArgs &args() const { return m_args; }
    SimplePage *page() const { return m_page; }
    // The tiles from top to bottom: the extension, the directions, the e-mail.
    const std::vector<ContactTile *> &tiles() const { return m_tiles; }

private:
    QWidget *buildBody();
    void callExtension();
    void callDirection(const contact_book::Contact &contact);
    void copy(const QString &text, const QString &message);

    ContactPageArgs m_args;
    Dependencies m_deps;
    SimplePage *m_page = nullptr;
    QVBoxLayout *m_list = nullptr;
    std::vector<ContactTile *> m_tiles;
};

} // namespace merrow
