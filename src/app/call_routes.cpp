#include "app/call_routes.h"

#include "app/app_services.h"
#include "app/caller_info_routes.h"
#include "app/directory_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"
#include "core/clock.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/call/call_view.h"
#include "views/call_bars/core_waiting_call_list_call_bar_view.h"
#include "views/dialer/dialer_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace merrow {

namespace {

constexpr int kContactBookSheetHeight = 750;

} // namespace

QWidget *buildCallView(AppServices &services, const CallViewContext &context, const QString &number)
{
    // The screen's own contact book controller: opening the sheet reloads through it, which
    // refreshes the repository's cache; the sheet's view works with a controller of its own.
    QPointer<ContactBookBloc> screenContactBook(new ContactBookBloc(
        {services.get<ContactBookRepository>(), services.get<UserRepository>(), services.get<ConnectivityRepository>()},
        services.get<TimeSource>()));
    CallViewParts parts{
        .callBars = [&services, context](QWidget *parent, bool showActive) -> QWidget * {
            return new CoreWaitingCallListCallBarView(context, services.get<TimeSource>(), showActive, parent);
        },
        .setCallBarsShowActive =
            [](QWidget *bars, bool showActive) {
                static_cast<CoreWaitingCallListCallBarView *>(bars)->setShowActive(showActive);
            },
        .dialer = [&services, context](QWidget *parent) -> QWidget * {
            return new DialerView(context, *services.get<TimeSource>().timers, parent);
        },
        .crmInfo = [&services](QWidget *parent, const QString &crmNumber) -> QWidget * {
            return buildTessarInfoCRMView(services, parent, crmNumber);
        },
        .setCrmNumber = setTessarInfoCRMNumber,
        .qelInfo = [&services](QWidget *parent, const QString &clientId, const QString &qelNumber) -> QWidget * {
            return buildTessarInfoQELView(services, parent, clientId, qelNumber);
        },
        .setQelClientId = setTessarInfoQELClientId,
        .openContactBook =
            [&services, screenContactBook](const CallViewContext &sheetContext, QWidget *sheetParent) {
                if (screenContactBook)
                    screenContactBook->add(ContactBookLoadEvent{});
                auto sheet = std::make_shared<QPointer<ModalBottomSheet>>();
                QWidget *content = buildContactBookSheet(
                    services, sheetContext,
                    [sheet] {
                        if (*sheet)
                            (*sheet)->dismiss();
                    },
                    sheetParent);
                *sheet = ModalBottomSheet::open(sheetParent, content, {.height = kContactBookSheetHeight});
            },
    };
    CallView::Dependencies dependencies{
        services.get<TimeSource>(),
        [](const QString &text) { QGuiApplication::clipboard()->setText(text); },
    };
    auto *view = new CallView(context, number.isEmpty() ? std::nullopt : std::optional<QString>(number),
                              std::move(parts), std::move(dependencies));
    QObject::connect(view, &QObject::destroyed, screenContactBook, [screenContactBook] {
        if (screenContactBook)
            screenContactBook->dispose();
    });
    return view;
}

} // namespace merrow
