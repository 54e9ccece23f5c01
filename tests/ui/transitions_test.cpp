#include "ui/navigator.h"
#include "ui/theme_animation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace merrow;
using namespace std::chrono_literals;

namespace {

QWidget *page(const QString &name, QColor colour)
{
    auto *widget = new QLabel(name);
    widget->setObjectName(name);
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    return widget;
}

// A page that puts the keyboard in its field when it shows, as the login page and the chats do.
class PageWithItsField : public QWidget {
public:
    QLineEdit *field = new QLineEdit(this);

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        field->setFocus(Qt::OtherFocusReason);
    }
};

class Transitions : public ::testing::Test {
protected:
    Transitions()
    {
        stack.resize(400, 400);
        stack.show();
    }
    QStackedWidget stack;
    Navigator navigator{&stack,
                        {{"/", [](const std::any &) { return page("splash", Qt::white); }},
                         {"/login", [](const std::any &) { return page("login", Qt::green); }},
                         {"/core", [](const std::any &) { return page("core", Qt::blue); }}}};
};

} // namespace

TEST_F(Transitions, ANewPageIsOnTopAtOnceWhileItsPictureFadesUpwards)
{
    navigator.setPageTransition({.duration = 300ms});
    navigator.pushNamed("/");
    EXPECT_EQ(navigator.runningTransition(), nullptr); // the first page has nothing to come over

    navigator.pushNamedAndRemoveAll("/login");
    EXPECT_EQ(navigator.topPage()->objectName(), "login");
    EXPECT_EQ(stack.currentWidget(), navigator.topPage());
    QVariantAnimation *animation = navigator.runningTransition();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 300);

    // Halfway: the old page still shows at the top, the new one is partly up and partly faded in.
    animation->pause();
    animation->setCurrentTime(150);
    auto *overlay = stack.findChild<QWidget *>(QStringLiteral("PageTransition"));
    ASSERT_NE(overlay, nullptr);
    const QImage halfway = overlay->grab().toImage();
    EXPECT_EQ(halfway.pixelColor(200, 2), QColor(Qt::white));
    const QColor low = halfway.pixelColor(200, 395);
    EXPECT_NE(low, QColor(Qt::white));
    EXPECT_NE(low, QColor(Qt::green));

    navigator.finishTransition();
    EXPECT_EQ(navigator.runningTransition(), nullptr);
    EXPECT_EQ(stack.findChild<QWidget *>(QStringLiteral("PageTransition")), nullptr);
    EXPECT_EQ(stack.currentWidget()->objectName(), "login");

    // A push during a running transition ends it first; the newest page wins.
    navigator.pushNamed("/core");
    navigator.pushNamedAndRemoveAll("/login");
    EXPECT_EQ(stack.findChildren<QWidget *>(QStringLiteral("PageTransition")).size(), 1);
    EXPECT_EQ(navigator.topRouteName(), "/login");
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(Transitions, AZeroDurationShowsThePageAtOnce)
{
    navigator.setPageTransition({.duration = 0ms});
    navigator.pushNamed("/");
    navigator.pushNamed("/core");
    EXPECT_EQ(navigator.runningTransition(), nullptr);
    EXPECT_EQ(stack.currentWidget()->objectName(), "core");
    navigator.pop();
    EXPECT_EQ(stack.currentWidget()->objectName(), "splash");
}

TEST(ThemeAnimation, AChangeBlendsOverItsDurationAndEndsOnTheTarget)
{
    const QPalette original = QApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(255, 255, 255));
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(55, 55, 55));

    ThemeAnimation immediate(0ms);
    immediate.apply(light);
    EXPECT_EQ(immediate.running(), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(255, 255, 255));

    ThemeAnimation theme; // 200 ms
    theme.apply(dark);
    QVariantAnimation *running = theme.running();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->duration(), 200);
    running->pause();
    running->setCurrentTime(100);
    const QColor middle = QApplication::palette().color(QPalette::Window);
    EXPECT_NEAR(middle.red(), 155, 1);
    theme.finish();
    EXPECT_EQ(theme.running(), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(55, 55, 55));

    QApplication::setPalette(original);
}

// The keyboard follows the page on top: a page pushed over a typed-in field takes the focus (its
// first field, or the page itself when it has none), so typing never reaches the page under it;
// popped, the field below has the focus again.
TEST_F(Transitions, TheFocusMovesToThePushedPageAndBackWhenItIsPopped)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *host = new QStackedWidget(&window);
    column->addWidget(host);
    Navigator pages(host, {});
    auto *below = new QWidget;
    auto *field = new QLineEdit(below);
    new QVBoxLayout(below);
    below->layout()->addWidget(field);
    pages.push(QStringLiteral("below"), below);
    window.resize(320, 568);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    // A page with only a back arrow, one that puts the keyboard in its own field, one with a field
    // it leaves alone.
    enum class Pushed { arrowOnly, choosesItsField, leavesItsField };
    for (Pushed kind : {Pushed::arrowOnly, Pushed::choosesItsField, Pushed::leavesItsField}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto *chooser = kind == Pushed::choosesItsField ? new PageWithItsField : nullptr;
        QWidget *pushed = chooser ? chooser : page(QStringLiteral("pushed"), Qt::white);
        auto *back = new QToolButton(pushed);
        back->setFocusPolicy(Qt::StrongFocus);
        back->lower(); // first in the page's tab order
        QLineEdit *own = chooser ? chooser->field : kind == Pushed::leavesItsField ? new QLineEdit(pushed) : nullptr;
        pages.push(QStringLiteral("pushed"), pushed);
        QCoreApplication::processEvents();
        EXPECT_FALSE(field->hasFocus());
        QWidget *focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && (focused == pushed || pushed->isAncestorOf(focused)));
        EXPECT_NE(focused, back); // no control shows a focus it was not given
        EXPECT_EQ(focused == own, kind == Pushed::choosesItsField);
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &window, QStringLiteral("42"));
        EXPECT_EQ(field->text(), "");
        pages.pop();
        QCoreApplication::processEvents();
        EXPECT_TRUE(field->hasFocus());
    }
}
