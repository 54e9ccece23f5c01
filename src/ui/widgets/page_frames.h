#pragma once

#include <QScrollArea>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace merrow {

class TrLabel;

// A page with a white title bar (the translated title, and a back arrow only when
// returnButtonHandler is given) over the body.
class SimplePage : public QWidget {
    Q_OBJECT
public:
    SimplePage(QWidget *child, QString title, std::function<void()> returnButtonHandler = {},
               QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    // The back arrow, or null when the page has none.
    QToolButton *backButton() const { return m_back; }
    TrLabel *titleLabel() const { return m_title; }
    // Room at the right of the title bar for actions (menus, buttons).
    QWidget *actionsArea() const { return m_actions; }

private:
    QWidget *m_body;
    TrLabel *m_title;
    QToolButton *m_back = nullptr;
    QWidget *m_actions;
};

// The picture "Vedaz9" with the translated text below it, centred; scrolls when the window is
// too small.
class EmptyPage : public QScrollArea {
    Q_OBJECT
public:
    explicit EmptyPage(QString text, QWidget *parent = nullptr);
    TrLabel *textLabel() const { return m_text; }

private:
    TrLabel *m_text;
};

// "An error occurred while retrieving data..." with a picture and a "Reload" button calling reload.
class ErrorPage : public QScrollArea {
    Q_OBJECT
public:
    explicit ErrorPage(std::function<void()> reload, QWidget *parent = nullptr);
};

// A picture and a text that the caller has already translated.
class NoDataView : public QWidget {
    Q_OBJECT
public:
    explicit NoDataView(QString text, QWidget *parent = nullptr);
};

// Shown for a page that does not exist yet.
class ComingSoon : public QWidget {
    Q_OBJECT
public:
    explicit ComingSoon(QWidget *parent = nullptr);
};

// The placeholder avatar of the top menu, 20 x 20.
class DummyIcon : public QWidget {
    Q_OBJECT
public:
    explicit DummyIcon(QWidget *parent = nullptr);
};

// A picture 200 wide over a text, centred (the common body of the placeholder views).
QWidget *pictureWithText(const QString &picturePath, QLabel *text, QWidget *parent);

} // namespace merrow
