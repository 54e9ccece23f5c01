/*
 * Supplies two pieces that list pages share: a stack that switches between loading, error and
 * content pages, and the popup menu of a list row. The stack opens on the loading view and changes
 * page only through its show methods, while announceError puts a message over whichever page is
 * up. The menu function works from the callbacks and row data it is given and leaves out actions
 * whose callback is empty.
 */
#include "views/directory/directory_page_parts.h"

#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/popup_menu.h"

#include <QPointer>
#include <QTimer>

namespace merrow {

// The first widget added to a QStackedWidget becomes its current page, so adding the loading view
// first makes it the opening face.
DirectoryStatePages::DirectoryStatePages(std::function<void()> reload, QWidget *parent)
    : QStackedWidget(parent), m_loading(new LoadingView(this)), m_error(new ErrorPage(std::move(reload), this))
{
    addWidget(m_loading);
    addWidget(m_error);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

// Adding a page to a stack that already has some does not switch to it; the content appears with
// the next showContent().
void DirectoryStatePages::setContent(QWidget *content)
{
    m_content = content;
    addWidget(content);
}

void DirectoryStatePages::showLoading()
{
    setCurrentWidget(m_loading);
}

// Without content the call changes nothing and the current page stays.
void DirectoryStatePages::showContent()
{
    if (m_content)
        setCurrentWidget(m_content);
}

void DirectoryStatePages::showError()
{
    setCurrentWidget(m_error);
}

void DirectoryStatePages::announceError(const QString &message)
{
    QPointer<DirectoryStatePages> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (self)
            new SnackBarAlert(self, message);
    });
}

// The item callbacks hold copies of `actions` and `menu`, so they do not depend on the caller's
// references when an item is chosen.
void openDirectoryRowMenu(QWidget *anchor, QRect area, QWidget *context, const DirectoryRowActions &actions,
                          const DirectoryRowMenu &menu)
{
    QPointer<QWidget> snackContext(context);
    const bool hasClientId = !menu.clientId.isEmpty();
    std::vector<PopupMenu::Item> items;
    items.push_back({.key = QStringLiteral("Call"),
                     .icon = AppIcons::icon(QStringLiteral("call")),
                     .text = tr("Call"),
                     .onChosen = menu.call});
    items.push_back({.key = QStringLiteral("Send SMS"),
                     .icon = AppIcons::icon(QStringLiteral("sms")),
                     .text = tr("Send SMS"),
                     .onChosen =
                         [actions, menu] {
                             if (actions.context.openSmsChat)
                                 actions.context.openSmsChat(SMSMessengerDialogChatArgs{menu.number, menu.clientId});
                         }});
    // With an empty id and `infoAlwaysEnabled` set, the item reads "No tessarin info" but can
    // still be chosen, and passes on the empty id with the number.
    items.push_back({.key = QStringLiteral("Tessarin info"),
                     .icon = AppIcons::icon(QStringLiteral("manage_history")),
                     .text = hasClientId ? tr("Tessarin info") : tr("No tessarin info"),
                     .enabled = hasClientId || menu.infoAlwaysEnabled,
                     .onChosen =
                         [actions, menu] {
                             if (actions.openTessarInfo)
                                 actions.openTessarInfo(TessarInfoArgs{menu.clientId, menu.number});
                         }});
    items.push_back({.key = QStringLiteral("Copy"),
                     .icon = AppIcons::icon(QStringLiteral("content_copy")),
                     .text = tr("Copy"),
                     .onChosen =
                         [actions, menu, snackContext] {
                             if (actions.setClipboard)
                                 actions.setClipboard(menu.clearedNumber);
                             // The widget under the snack bar may be destroyed while the menu is
                             // open; the QPointer is then null and no bar is made.
                             if (snackContext)
                                 new SnackBarInfo(snackContext, tr("Number copied to clipboard"));
                         }});
    PopupMenu::open(anchor, std::move(items), area);
}

} // namespace merrow
