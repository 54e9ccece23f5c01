// Renders every element of the kit offscreen at the narrowest and the widest window, as PNG files
// in $MERROW_GALLERY_DIR (default: <temp>/merrow-ui-gallery), for a look by eye.

#include "views/debug/debug_view.h"
#include "core/app_debug.h"
#include "models/form_inputs.h"
#include "ui/buttons/custom_button.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/fonts.h"
#include "ui/form/form_fields.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"
#include "ui/notifications/top_notification.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/privacy_policy.h"
#include "ui/widgets/two_columns.h"

#include "support/fake_system.h"
#include "support/virtual_time.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace merrow;

namespace {
// A message handler is a plain function and can capture nothing, so what it collects has to live
// at namespace scope. SetUp empties the list and TearDown checks it, which keeps one test's
// warnings out of the next.
QStringList svgWarnings;

// Keeps warnings, criticals and fatals that mention svg in any letter case. While installed it
// replaces the previous handler and passes nothing on, so the test's other messages are dropped.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("svg"), Qt::CaseInsensitive))
        svgWarnings << message;
}

// Creates the directory on each call, parents included, and does not look at the result: a
// directory that cannot be made shows up as a failed save in render().
QDir galleryDir()
{
    const QString path = qEnvironmentVariableIsSet("MERROW_GALLERY_DIR")
        ? qEnvironmentVariable("MERROW_GALLERY_DIR")
        : QDir::temp().filePath(QStringLiteral("merrow-ui-gallery"));
    QDir dir(path);
    dir.mkpath(QStringLiteral("."));
    return dir;
}

// The parameter is the window width. A test builds widgets and hands them to render(), which owns
// them from then on; TearDown then fails the test if an svg problem was logged, since the images
// themselves are compared with nothing.
class Gallery : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        registerFonts();
        svgWarnings.clear();
        m_previous = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(svgWarnings.isEmpty()) << svgWarnings.join('\n').toStdString();
    }

    test::RecordingUrlLauncher launcher;

    // Shows `content` in a window of the test's width and saves it.
    void render(const QString &name, QWidget *content, int height = 0)
    {
        // The window owns the layout and, once it is added, the content too, so leaving this
        // function by any path deletes the widgets. A height of 0 or less means the height the
        // content asks for.
        std::unique_ptr<QWidget> window(new QWidget);
        // show() still polishes and lays out the widgets, but nothing appears on the desktop.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        QPalette p = window->palette();
        p.setColor(QPalette::Window, Qt::white);
        window->setPalette(p);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        const int width = GetParam();
        window->resize(width, height > 0 ? height : 100);
        window->show();
        // The 100 above is only a start value: the size hint is read after show(), when the
        // widgets have been polished, and is not taken below 40. A hint of 25 gives a window 40
        // high.
        if (height <= 0)
            window->resize(width, std::max(40, window->sizeHint().height()));
        // The window has its final size and is visible by now, so a snack bar made here is placed
        // against the real bottom edge.
        if (m_snack)
            m_snack(window.get());
        // Runs the posted layout and resize events, without which the grab could catch the widgets
        // before they settle.
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        // These assertions return from render() only; the calling test goes on with its next
        // picture.
        ASSERT_FALSE(image.isNull());
        // The image is in device pixels: a 320 wide window at a ratio of 2 gives 640. The check
        // also catches content whose minimum width pushed the window wider than asked.
        ASSERT_EQ(image.width(), width * image.devicePixelRatio());
        // Name and width make the file name, as in buttons_320.png, so the widths do not overwrite
        // each other; a name used twice would.
        const QString file = galleryDir().filePath(QStringLiteral("%1_%2.png").arg(name).arg(width));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        // A hook serves one picture; the next render() starts without it.
        m_snack = nullptr;
    }

    // Optional hook that puts a snack bar on the window render() has just shown. It is set right
    // before render() and may capture the test's locals by reference, since it runs within that
    // call.
    std::function<void(QWidget *)> m_snack;
    QtMessageHandler m_previous = nullptr;
};

// Stacks the widgets from top to bottom and takes ownership of them through the layout. The margin
// narrows what they get: with the default 12, a 320 window leaves 296.
QWidget *column(std::initializer_list<QWidget *> widgets, int margin = 12)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(8);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return widget;
}

QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    // Takes the spare width, so that the widgets stay together at the left instead of spreading
    // over the row.
    layout->addStretch(1);
    return widget;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(styles::roboto(11, 500));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x88, 0x88, 0x88));
    label->setPalette(p);
    return label;
}
} // namespace

TEST_P(Gallery, Buttons)
{
    // The sizes below are computed from the same width the window gets, so each picture shows the
    // buttons as scaled for that window.
    const double w = GetParam();
    render(
        QStringLiteral("buttons"),
        column(
            {caption("CustomButton kinds"),
             row({new PrimaryButton({.text = QStringLiteral("Sign in")}),
                  new SecondaryButton({.text = QStringLiteral("Reload"), .fontSize = 14})}),
             row({new PrimaryButton({.text = QStringLiteral("Sign in"), .enabled = false})}),
             row({new WarningButton({.text = QStringLiteral("Log out")})}),
             row({new CancelButton({.text = QStringLiteral("Cancel"), .fontSize = 16})}), caption("Phone buttons"),
             row({new PickUpPhone({.size = styles::getSizeCallingBtn(w)}),
                  new PutDownPhone({.size = styles::getSizeCallingBtn(w)}), new DialpadButton({}),
                  new NewCallButton({}), new CreateContactButton({})}),
             row({new PickUpPhoneBig({.size = styles::getButtonSizeDialPad(w)}),
                  new PutDownPhoneBig({.size = styles::getButtonSizeDialPad(w)}),
                  new ErasePhoneNumber(
                      {.size = styles::getButtonSizeDialPad(w), .iconSize = styles::getSizeDialerControlBtn(w)})}),
             caption("HyperlinkButton"),
             new HyperlinkButton({.text = QStringLiteral(
                                      "https://quendrova.com/a/rather/long/page/address/that/is/cut/with/an/ellipsis"),
                                  .url = QStringLiteral("https://quendrova.com/"),
                                  .color = palette::green,
                                  .fontSize = styles::getFontSizeSmall(w),
                                  .launcher = launcher})}));
}

TEST_P(Gallery, FormFields)
{
    OutlinedTextField::Params login{
        QStringLiteral("E-mail or SIP account"), QStringLiteral("Login"), 120, {}, {}, {}, {}};
    // A copy, so the error text does not reach the plain login fields built from the same
    // parameters.
    OutlinedTextField::Params withError = login;
    withError.errorText = text(UsernameValidationError::invalid);
    OutlinedTextField::Params password{QString(), QStringLiteral("Password"), 120, {}, {}, {}, {}};
    OutlinedTextField::Params stun{
        QStringLiteral("host:port"), QStringLiteral("Your STUN server"), 253, {}, {}, {}, {}};
    auto *filled = new LoginField(login);
    filled->setText(QStringLiteral("john.smith@example.com"));
    auto *secret = new PasswordField(password);
    secret->setText(QStringLiteral("password123"));
    auto *stunError = new STUNServerField(QStringLiteral("stun.example"), stun);
    // The other way to show an error: set on a finished field, where withError carries it in the
    // constructor parameters.
    stunError->setErrorText(text(STUNServerValidationError::invalid));
    render(QStringLiteral("form_fields"),
           column({new LoginField(login), filled, new LoginField(withError), secret, new PasswordField(password),
                   new STUNServerField(QStringLiteral("stun.quendrova.com:3478"), stun), stunError}));
}

TEST_P(Gallery, Notifications)
{
    // No time passes on this clock, so no snack bar can run out while it is being drawn. Clock and
    // timers outlive the windows, which are gone when render() returns.
    test::VirtualClock clock;
    test::VirtualTimers timers(clock);
    render(QStringLiteral("top_notification"),
           column({new TopNotification(QStringLiteral("No internet connection"), QStringLiteral("cloud_off"),
                                       QColor::fromRgba(0xFFCC561E)),
                   new TopNotification(
                       QStringLiteral("Your SIP account is logged in from another device. If it wasn’t you, contact "),
                       QStringLiteral("info"), palette::orange)},
                  0));
    // The host has to be on the window before the bar is made: a bar on a window without a host
    // shows nothing.
    m_snack = [&](QWidget *window) {
        SnackBarHost::install(window, timers);
        new SnackBarAlert(
            window, QStringLiteral("A new version is available. "), false,
            SnackBarLink{QStringLiteral("https://quendrova.com/download/"), QStringLiteral("Download"), launcher});
    };
    render(QStringLiteral("snack_bar_alert"), new QWidget, 260);
    m_snack = [&](QWidget *window) {
        SnackBarHost::install(window, timers);
        new SnackBarInfo(window, QStringLiteral("Settings saved"));
    };
    render(QStringLiteral("snack_bar_info"), new QWidget, 200);
}

TEST_P(Gallery, PageFrames)
{
    render(
        QStringLiteral("simple_page"),
        new SimplePage(new QLabel(QStringLiteral("Body text of a settings page")), QStringLiteral("Settings"), [] {}),
        300);
    render(QStringLiteral("empty_page"), new EmptyPage(QStringLiteral("No calls yet")), 520);
    render(QStringLiteral("error_page"), new ErrorPage([] {}), 600);
    render(QStringLiteral("no_data_view"), new NoDataView(QStringLiteral("No tessarin info")), 420);
    render(QStringLiteral("coming_soon"), new ComingSoon, 420);
    render(QStringLiteral("loading_view"), new LoadingView, 160);
    render(QStringLiteral("two_columns"),
           column({new TwoColumns({{QStringLiteral("Visits"), QStringLiteral("12")},
                                   {QStringLiteral("Source"), QStringLiteral("google")},
                                   {QStringLiteral("Term"), QStringLiteral("cloud telephony")}},
                                  {{QStringLiteral("Campaign"), QStringLiteral("winter_sale_2026")},
                                   {QStringLiteral("Referrer"), QStringLiteral("https://news.example.com/article")},
                                   {QStringLiteral("Device"), QStringLiteral("desktop")}}),
                   new PrivacyPolicy(QStringLiteral("https://quendrova.com"), QStringLiteral("privacy@quendrova.com"),
                                     launcher),
                   row({new DummyIcon})}));
}

TEST_P(Gallery, Pictures)
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    int i = 0;
    auto add = [&](const AppPicture &picture) {
        auto *widget = new SvgPicture(picture);
        // Integer arithmetic: 320 gives (320 - 48) / 66 = 4 columns and 600 gives 8. A width below
        // 114 would give 0 and a division by zero on the next line.
        const int columns = (GetParam() - 48) / 66;
        layout->addWidget(widget, i / columns, i % columns, Qt::AlignCenter);
        ++i;
    };
    for (const char *m : {"facebookmessenger", "viber", "telegram", "sms", "x"})
        add(AppIcons::messenger(m));
    for (const char *s : {"answered", "busy", "calling", "client_no_answer", "failed", "failed_forbidden_destination",
                          "in_progress", "incoming", "internal", "no_answer", "no_extension", "no_forward", "outgoing",
                          "proper", "repeated", "voicemail", "x"})
        add(AppIcons::callStatus(s, 24));
    for (const char *s : {"desktop", "mobile", "tablet"})
        add(AppIcons::device(s, 24));
    for (const char *s : {"windows", "mac", "android", "ios", "linux"})
        add(AppIcons::os(s, 24));
    for (const char *s : {"chrome", "opera", "safari", "edge", "ie"})
        add(AppIcons::browser(s, 24));
    for (const char *s : {"ua", "pl", "bg", "us", "gb", "de", "ag", "br", "kz", "md", ""})
        add(AppIcons::flag(s));
    for (int n = 0; n < 10; ++n)
        add(AppPicture{QStringLiteral(":/assets/images/user/user_%1.svg").arg(n), QSizeF(40, 40)});
    // Each name goes into two resource paths as it stands, for the plain and the _active picture,
    // so its spelling has to match the files.
    for (const char *menu : {"messanger", "call_history", "dialer", "clients_online", "employees"}) {
        add(AppPicture{QStringLiteral(":/assets/images/icon_menu/icon_menu_%1.svg").arg(QLatin1String(menu)),
                       QSizeF(26, 26)});
        add(AppPicture{QStringLiteral(":/assets/images/icon_menu/icon_menu_%1_active.svg").arg(QLatin1String(menu)),
                       QSizeF(26, 26)});
    }
    for (const char *path :
         {"link.svg", "smsIcon.svg", "rocket.svg", "counter/1.ico", "counter/9+.ico", "counter/dot.ico"})
        add(AppPicture{QStringLiteral(":/assets/images/") + QLatin1String(path), QSizeF(0, 32)});
    render(QStringLiteral("pictures"),
           column({grid, SvgPicture::ofWidth(QStringLiteral(":/assets/images/logo/logo_big.svg"), 210)}));
}

TEST_P(Gallery, DebugScreen)
{
    AppDebug debug;
    debug.qelDebug = true;
    // Has to outlive the view, which gets a pointer to it; render() has deleted the view by the
    // time it returns.
    DebugBloc bloc(DebugState{Json{{"appStatus", 0},
                                   {"username", "john.smith"},
                                   {"password", "secret"},
                                   {"qelSip", "1001"},
                                   {"departments", Json::array({{{"id", 1}, {"name", "Sales"}}})}},
                              Json{{"language", "uk"}}, Json{{"name", "merrow-desk"}, {"version", "1.0.0"}}},
                   TimeSource::system());
    render(QStringLiteral("debug_screen"),
           new DebugView(DebugViewData{true, debug.toJson(), QStringLiteral("/home/u/Documents/appLogs.txt")}, &bloc,
                         DebugViewActions{[] {}, {}}),
           480);
}

// Each test runs once per width, under names such as Widths/Gallery.Buttons/W320. The suffix has
// to be unique and made of letters, digits and underscores. Another width here adds a full set of
// pictures.
INSTANTIATE_TEST_SUITE_P(Widths, Gallery, ::testing::Values(320, 600),
                         [](const ::testing::TestParamInfo<int> &test) { return "W" + std::to_string(test.param); });
