#include "app/call_routes.h"

#include "app/app_services.h"
#include "app/caller_info_routes.h"
#include "core/clock.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/call/call_number_sheet_view.h"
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
            [](const CallViewContext &sheetContext, QWidget *sheetParent) {
                auto sheet = std::make_shared<QPointer<ModalBottomSheet>>();
                auto *content = new CallNumberSheetView(sheetContext, [sheet] {
                    if (*sheet)
                        (*sheet)->dismiss();
                });
                *sheet = ModalBottomSheet::open(sheetParent, content, {.height = kContactBookSheetHeight});
                content->setFocus();
            },
    };
    CallView::Dependencies dependencies{
        services.get<TimeSource>(),
        [](const QString &text) { QGuiApplication::clipboard()->setText(text); },
    };
    return new CallView(context, number.isEmpty() ? std::nullopt : std::optional<QString>(number), std::move(parts),
                        std::move(dependencies));
}

} // namespace merrow
