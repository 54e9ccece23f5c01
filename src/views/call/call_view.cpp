#include "views/call/call_view.h"

#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "ui/widgets/tr_label.h"
#include "ui/widgets/wrapping_text.h"
#include "views/call/call_view_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

CallView::CallView(CallViewContext context, std::optional<QString> number, CallViewParts parts,
                   Dependencies dependencies, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_number(std::move(number)), m_parts(std::move(parts)),
      m_deps(std::move(dependencies))
{
    setObjectName(routeName());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());

    if (m_parts.callBars)
        m_bars = m_parts.callBars(this, m_scrollFlag);
    if (!m_bars)
        m_bars = new QWidget(this);
    m_bars->setObjectName(QStringLiteral("callBars"));
    layout->addWidget(m_bars);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("callViewBody"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    // Never wider than the window, whatever the caller information holds: the caller's column and
    // its controls stay centred and whole.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildClientColumn(content), 0, Qt::AlignHCenter);
    column->addWidget(buildInfoPanel(content), 1);
    m_scroll->setWidget(content);
    // The body is drawn over the screen's colour.
    for (QWidget *layer : {static_cast<QWidget *>(m_scroll), m_scroll->viewport(), content})
        layer->setAutoFillBackground(false);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &CallView::scrolled);
    layout->addWidget(m_scroll, 1);

    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(QStringLiteral("callViewActionBar"));
    SnackBarHost::keepClear(m_actionBar);
    m_actionRow = new QHBoxLayout(m_actionBar);
    m_actionRow->setContentsMargins(8, 8, 8, 16);
    m_actionRow->setSpacing(4);
    layout->addWidget(m_actionBar);

    followWindowWidth(this, [this](double width) { applyWidth(width); });
    if (m_context.voip)
        bindView(this, m_context.voip.data(), [this](const VoIPState &) { render(); });
    else
        render();
}

CallView::~CallView() = default;

QWidget *CallView::buildTitleBar()
{
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("callViewTitleBar"));
    auto *row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(4, 4, 4, 4);
    m_back = new QToolButton(m_titleBar);
    m_back->setObjectName(QStringLiteral("callViewBack"));
    m_back->setIcon(tintedIcon(QStringLiteral("arrow_back"), kCallViewInk));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setToolTip(tr("Back"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        m_closeTimer.cancel();
        if (m_context.navigator && m_context.navigator->canPop())
            m_context.navigator->pop();
    });
    row->addWidget(m_back);
    row->addStretch();
    return m_titleBar;
}

QWidget *CallView::buildClientColumn(QWidget *parent)
{
    m_column = new QWidget(parent);
    m_column->setObjectName(QStringLiteral("callViewClient"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(6);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    nameRow->addStretch();
    m_name = callViewLabel(m_column, "callViewName");
    nameRow->addWidget(m_name, 0);
    m_copy = new QToolButton(m_column);
    m_copy->setObjectName(QStringLiteral("callViewCopyNumber"));
    m_copy->setIcon(tintedIcon(QStringLiteral("content_copy"), kCallViewInk));
    m_copy->setIconSize(QSize(18, 18));
    m_copy->setAutoRaise(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setToolTip(tr("Copy number"));
    connect(m_copy, &QToolButton::clicked, this, &CallView::copyNumber);
    nameRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    nameRow->addStretch();
    column->addLayout(nameRow);

    m_organizations = callViewLabel(m_column, "callViewOrganizations");
    column->addWidget(m_organizations);
    m_status = callViewLabel(m_column, "callViewStatus", false);
    column->addWidget(m_status);
    m_duration = callViewLabel(m_column, "callViewDuration", false);
    column->addWidget(m_duration);
    column->addSpacing(8);

    m_callerBox = new CallerBox(m_column);
    column->addWidget(m_callerBox);
    column->addSpacing(8);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    const auto control = [this, controls](PhoneButton *button, const char *caption) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(6);
        cell->addWidget(button, 0, Qt::AlignHCenter);
        auto *label = new TrLabel(QString::fromLatin1(caption), m_column);
        label->setObjectName(button->objectName() + QStringLiteral("Caption"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        m_captions[label->objectName()] = label;
        cell->addWidget(label);
        controls->addLayout(cell, 1);
    };
    QPointer<CallView> self(this);
    control(new CreateContactButton({.onPressed =
                                         [self] {
                                             QTimer::singleShot(0, self, [self] {
                                                 if (self)
                                                     new SnackBarAlert(self, tr("Not implement"));
                                             });
                                         }},
                                    m_column),
            "Create contact");
    control(new NewCallButton({.onPressed = [this] { openContactBook(); }}, m_column), "New call");
    control(new DialpadButton({.onPressed = [this] { openDialer(); }}, m_column), "Dialer");
    column->addLayout(controls);
    column->addSpacing(8);
    return m_column;
}

QWidget *CallView::buildInfoPanel(QWidget *parent)
{
    m_infoPanel = new CallInfoPanel(parent);
    m_infoPanel->setObjectName(QStringLiteral("callViewInfo"));
    auto *column = new QVBoxLayout(m_infoPanel);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    m_infoTitle = new TrLabel(QStringLiteral("Tessarin"), m_infoPanel);
    m_infoTitle->setObjectName(QStringLiteral("callViewInfoTitle"));
    m_infoTitle->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_infoTitle);
    column->addStretch();
    return m_infoPanel;
}

void CallView::applyWidth(double width)
{
    m_width = width;
    m_column->setFixedWidth(int(styles::getDialerWidth(width)));
    const auto white = [](double size, int weight = 400) {
        return styles::TextStyle{styles::roboto(size, weight), kCallViewInk};
    };
    const double medium = styles::getFontSizeMedium(width);
    white(styles::getFontSizeExtraLarge(width), 500).apply(m_name);
    white(medium).apply(m_organizations);
    white(styles::getFontSizeLarge(width), 500).apply(m_status);
    white(medium).apply(m_duration);
    white(medium, 500).apply(m_callerBox->line);
    white(medium).apply(m_callerBox->from);
    white(medium).apply(m_callerBox->to);
    for (auto &[name, caption] : m_captions)
        white(styles::getFontSizeSmall(width)).apply(caption);
    styles::TextStyle{styles::openSans(styles::getFontSizeExtraLarge(width), 600), palette::text75}.apply(m_infoTitle);
    const double big = styles::getButtonSizeDialPad(width);
    for (CallScreenAction action : {CallScreenAction::hangupCall, CallScreenAction::pickUpCall})
        if (auto *button = static_cast<PhoneButton *>(actionButton(action)))
            button->setBox(big, big);
}

void CallView::render()
{
    m_closeTimer.cancel();
    const VoIPState *state = m_context.voip ? &m_context.voip->state() : nullptr;
    m_shownCall = state ? state->activeCall : nullptr;
    const ExtendedCall *active = m_shownCall.get();
    // The active call carries its caller's data, the state the account's site.
    const TelephonyData entry = active ? active->caller : TelephonyData{};
    const std::optional<QString> host = state ? std::optional(state->accountHost) : std::nullopt;
    const QColor shownBackground = m_model.background;
    m_model = CallScreenModel::of(active, entry, host, m_number, *m_deps.time.clock);

    setWrappingText(m_name, m_model.name);
    m_organizations->setVisible(m_model.organizations.has_value());
    setWrappingText(m_organizations, m_model.organizations.value_or(QString()));
    m_organizations->setToolTip(plainToolTip(m_model.organizationsTooltip));
    m_status->setText(m_model.status);
    m_duration->setText(m_model.duration);
    m_callerBox->show(m_model);
    renderInfoParts();
    renderActionBar();
    if (m_parts.setCallBarsShowActive)
        m_parts.setCallBarsShowActive(m_bars, m_scrollFlag);
    // The duration changes every second: the labels repaint themselves, the whole screen (every
    // child in it) only for a new background.
    if (m_model.background != shownBackground)
        update();

    if (state)
        startCloseTimerIfDue(*state);
    if (m_number && !m_numberClearPending) {
        m_numberClearPending = true;
        QTimer::singleShot(0, this, [this] {
            m_number.reset();
            m_numberClearPending = false;
        });
    }
}

void CallView::renderInfoParts()
{
    auto *column = static_cast<QVBoxLayout *>(m_infoPanel->layout());
    if (m_model.showsCrm && !m_crm && m_parts.crmInfo) {
        m_crm = m_parts.crmInfo(m_infoPanel, m_model.infoNumber);
        m_crmNumber = m_model.infoNumber;
        column->insertWidget(1, m_crm);
    } else if (m_crm && m_model.showsCrm && m_crmNumber != m_model.infoNumber) {
        m_crmNumber = m_model.infoNumber;
        if (m_parts.setCrmNumber)
            m_parts.setCrmNumber(m_crm, m_crmNumber);
    }
    if (m_crm)
        m_crm->setVisible(m_model.showsCrm);

    if (!m_qel && m_parts.qelInfo) {
        m_qel = m_parts.qelInfo(m_infoPanel, m_model.infoClientId, m_model.infoNumber);
        m_qelClientId = m_model.infoClientId;
        column->insertWidget(column->count() - 1, m_qel);
    } else if (m_qel && m_qelClientId != m_model.infoClientId) {
        m_qelClientId = m_model.infoClientId;
        if (m_parts.setQelClientId)
            m_parts.setQelClientId(m_qel, m_qelClientId);
    }
}

void CallView::copyNumber()
{
    m_deps.setClipboard(m_model.clearedNumber);
    QPointer<CallView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            new SnackBarInfo(self, tr("Number copied to clipboard"));
    });
}

void CallView::openContactBook()
{
    if (m_parts.openContactBook)
        m_parts.openContactBook(m_context, this);
}

void CallView::openDialer()
{
    if (!m_parts.dialer)
        return;
    if (QWidget *dialer = m_parts.dialer(nullptr))
        ModalBottomSheet::open(this, dialer, {.fullHeight = true});
}

void CallView::scrolled(int offset)
{
    const ExtendedCall *active = m_context.voip ? m_context.voip->state().activeCall.get() : nullptr;
    m_scrollFlag = call_screen::nextScrollFlag(m_scrollFlag, offset, active);
}

void CallView::startCloseTimerIfDue(const VoIPState &state)
{
    const bool closeWindows = m_context.core && m_context.core->state().closeWindows;
    if (!call_screen::startsCloseTimer(state, closeWindows))
        return;
    m_closeTimer = m_deps.time.timers->singleShot(kCloseDelay, this, [context = m_context] { context.popToFirst(); });
}

void CallView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_model.background);
}

void CallView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_status) {
        m_shownActions.clear(); // the tooltips follow the language
        render();
    }
}

} // namespace merrow
