/*
 * Builds the settings hub, a column of menu rows over a clickable build name, and opens the page
 * that belongs to a clicked row. A row's click calls open() with the row's index, which has the
 * matching factory in the parameters make a controller, wraps it in a new page and hands that page
 * to pushPage. The opened pages get a back callback that leads to returnButtonHandler(), while the
 * hub's own arrow calls popPage directly. The rows' table and the switch in open() are tied only
 * by position, so they have to change together.
 */
#include "views/settings/settings_view.h"

#include "bloc/core/core_bloc.h"
#include "bloc/settings/application_settings_bloc.h"
#include "bloc/settings/call_history_settings_bloc.h"
#include "bloc/settings/notifications_and_sounds_settings_bloc.h"
#include "bloc/settings/tessarin_settings_bloc.h"
#include "bloc/settings/voip_settings_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/application_settings_view.h"
#include "views/settings/call_history_settings_view.h"
#include "views/settings/notifications_and_sounds_settings_view.h"
#include "views/settings/tessarin_settings_view.h"
#include "views/settings/voip_settings_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

namespace {

// The title is the English text given to a translating label, the icon is a name looked up through
// AppIcons, and the name becomes the row widget's object name.
struct Item {
    const char *title;
    const char *icon;
    const char *name;
};
// The rows, in their order.
constexpr Item kItems[] = {
    {"Application settings", "tune", "application"},
    {"Notifications and sounds", "notifications_none", "notificationsAndSounds"},
    {"Tessarin settings", "camera_front", "tessarin"},
    {"Call history settings", "manage_history", "callHistory"},
    {"VoIP settings", "settings_phone", "voip"},
};

// One clickable row with a thin line under it: the icon and the title.
class SettingsMenuItem : public QWidget {
public:
    SettingsMenuItem(const Item &item, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QString::fromLatin1(item.name));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);
        auto *icon = new SvgPicture(AppPicture{AppIcons::icon(QString::fromLatin1(item.icon)), QSizeF(24, 24)}, this);
        icon->setTint(palette::text75);
        row->addWidget(icon);
        m_title = new TrLabel(QString::fromLatin1(item.title), this);
        m_title->setObjectName(QStringLiteral("title"));
        row->addWidget(m_title, 1);
        // The icon keeps its path and only changes size, so the picture and the title's font
        // follow the window's width together.
        followWindowWidth(this, [this, icon](double w) {
            const double size = styles::getSizeIconSize(w);
            icon->setPicture(AppPicture{icon->picture().path, QSizeF(size, size)});
            m_title->setFont(styles::roboto(styles::getFontSizeMedium(w)));
        });
    }

protected:
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The rect() test therefore lets the user cancel a click by dragging off the row before
    // letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QColor::fromRgba(0x1F000000));
        // The last pixel row inside the widget is height() - 1: in a row 48 pixels high the line
        // is drawn at y = 47, and at y = 48 it would be clipped away.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    std::function<void()> m_onClick;
    TrLabel *m_title;
};

} // namespace

// The rows and the build name share one column inside a SimplePage, whose title and back arrow
// frame the hub. Nothing is made for the settings pages here; their controllers wait until a row
// is clicked.
SettingsView::SettingsView(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setObjectName(routeName());
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    for (int i = 0; i < int(std::size(kItems)); ++i) {
        // The index is captured by value because the loop variable is gone by the time of a click.
        // It selects the case in open(): the fourth entry, "Call history settings", has i = 3 and
        // so reaches case 3.
        auto *row = new SettingsMenuItem(
            kItems[i], [this, i] { open(i); }, body);
        m_rows << row;
        column->addWidget(row);
    }
    // The stretch takes up the spare height, which keeps the rows at the top and the build name at
    // the bottom.
    column->addStretch();
    m_build = new QLabel(m_params.buildName, body);
    m_build->setObjectName(QStringLiteral("buildName"));
    // Plain text keeps Qt from reading characters such as < in the build name as markup.
    m_build->setTextFormat(Qt::PlainText);
    m_build->setAlignment(Qt::AlignCenter);
    m_build->setWordWrap(true);
    m_build->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the hub watches the label's events itself in eventFilter().
    m_build->installEventFilter(this);
    column->addWidget(m_build);
    followWindowWidth(m_build, [this](double w) { m_build->setFont(styles::roboto(styles::getFontSizeSmall(w))); });

    // The hub's own back control only closes it.
    auto popPage = m_params.popPage;
    m_page = new SimplePage(
        body, QStringLiteral("Settings"),
        [popPage] {
            if (popPage)
                popPage();
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

SettingsView::~SettingsView() = default;

// The upload is queued before the page closes. If the core controller is already gone, its
// QPointer is null: the upload is skipped, but the page still closes.
void SettingsView::returnButtonHandler()
{
    if (m_params.core)
        m_params.core->add(CoreSaveSettingsToCloudEvent{true});
    if (m_params.popPage)
        m_params.popPage();
}

// Without pushPage nobody could take the new page, so the method returns before any controller or
// page is made. The page is built without a parent here, and pushPage is what receives it.
void SettingsView::open(int row)
{
    if (!m_params.pushPage)
        return;
    // The page keeps this callback and may outlive the hub. The QPointer turns null when the hub
    // is destroyed, and the back arrow then does nothing instead of calling into a deleted object.
    QPointer<SettingsView> self(this);
    auto back = [self] {
        if (self)
            self->returnButtonHandler();
    };
    const Controllers &make = m_params.controllers;
    QWidget *page = nullptr;
    QString name;
    switch (row) {
    case 0:
        // A page whose factory was not given leaves `page` null, and the click has no effect.
        if (make.application) {
            page = new ApplicationSettingsView(BlocHandle<ApplicationSettingsBloc>(make.application()), m_params.core,
                                               back);
            name = ApplicationSettingsView::routeName();
        }
        break;
    case 1:
        // This factory takes the core controller by reference, so the pointer has to be checked
        // before it is dereferenced, not only the factory.
        if (make.notificationsAndSounds && m_params.core) {
            page = new NotificationsAndSoundsSettingsView(
                BlocHandle<NotificationsAndSoundsSettingsBloc>(make.notificationsAndSounds(*m_params.core)),
                m_params.core, back,
                m_params.pickRingtone ? m_params.pickRingtone : NotificationsAndSoundsSettingsView::pickAudioFile);
            name = NotificationsAndSoundsSettingsView::routeName();
        }
        break;
    case 2:
        if (make.tessarin) {
            page = new TessarinSettingsView(BlocHandle<TessarinSettingsBloc>(make.tessarin()), back);
            name = TessarinSettingsView::routeName();
        }
        break;
    case 3:
        if (make.callHistory) {
            page = new CallHistorySettingsView(BlocHandle<CallHistorySettingsBloc>(make.callHistory()), back);
            name = CallHistorySettingsView::routeName();
        }
        break;
    case 4:
        if (make.voip) {
            page = new VoIPSettingsView(BlocHandle<VoIPSettingsBloc>(make.voip()), m_params.voip,
                                        {m_params.exampleStunServer, m_params.defaultStunServers, back});
            name = VoIPSettingsView::routeName();
        }
        break;
    default:
        break;
    }
    // A null page means an unknown row or a missing factory or controller; pushPage is never
    // called with it.
    if (page)
        m_params.pushPage(page, name);
}

// The event is only observed: the base call returns false, so the label still handles it in the
// usual way.
bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_build && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        copyBuildName();
    return QWidget::eventFilter(watched, event);
}

void SettingsView::copyBuildName()
{
    QApplication::clipboard()->setText(m_params.buildName);
    QPointer<QWidget> context(this);
    // A zero timer runs once control is back in the event loop, so the message is made after the
    // mouse release has been dealt with. Passing `this` as the receiver drops the call if the hub
    // is destroyed first.
    QTimer::singleShot(0, this, [context] {
        if (context)
            new SnackBarInfo(context, tr("Version copied to clipboard"));
    });
}

} // namespace merrow
