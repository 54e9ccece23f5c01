#include "views/call/call_view.h"

#include "bloc/call/call_controls.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "ui/widgets/tr_label.h"
#include "ui/widgets/wrapping_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {

const QColor kWhite = Qt::white;

// Text on at most `maxLines` lines, breaking anywhere, the last line cut with an ellipsis.
class ElidedLines : public QWidget {
public:
    ElidedLines(int maxLines, QWidget *parent) : QWidget(parent), m_maxLines(maxLines)
    {
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return static_cast<int>(lines(width).size()) * lineHeight(); }
    QSize sizeHint() const override { return QSize(100, heightForWidth(width() > 0 ? width() : 100)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 100)); }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        int y = fontMetrics().ascent();
        for (const QString &line : lines(width())) {
            painter.drawText(0, y, line);
            y += lineHeight();
        }
    }

private:
    int lineHeight() const { return fontMetrics().lineSpacing(); }
    QStringList lines(int width) const
    {
        QStringList out;
        if (m_text.isEmpty() || width <= 0)
            return out;
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (static_cast<int>(out.size()) == m_maxLines - 1) {
                out << fontMetrics().elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
    int m_maxLines;
};

QLabel *plainLabel(QWidget *parent, const char *name, bool wrap = true)
{
    QLabel *label = wrap ? new WrappingLabel(parent) : new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

const char *actionName(CallScreenAction action)
{
    switch (action) {
    case CallScreenAction::sendSms:
        return "sendSms";
    case CallScreenAction::transferCall:
        return "transferCall";
    case CallScreenAction::hangupCall:
        return "hangupCall";
    case CallScreenAction::pickUpCall:
        return "pickUpCall";
    case CallScreenAction::mute:
        return "mute";
    case CallScreenAction::unmute:
        return "unmute";
    case CallScreenAction::pause:
        return "pause";
    case CallScreenAction::play:
        return "play";
    }
    return "";
}

QString actionTooltip(CallScreenAction action)
{
    switch (action) {
    case CallScreenAction::sendSms:
        return tr("Send SMS");
    case CallScreenAction::transferCall:
        return tr("Transfer call");
    case CallScreenAction::hangupCall:
        return tr("Hangup call");
    case CallScreenAction::pickUpCall:
        return tr("Pick up call");
    case CallScreenAction::mute:
        return tr("Mute");
    case CallScreenAction::unmute:
        return tr("Unmute");
    case CallScreenAction::pause:
        return tr("Pause");
    case CallScreenAction::play:
        return tr("Play");
    }
    return {};
}

// A white icon on the screen's colour.
PhoneButton *iconAction(const QString &icon, double iconSize, std::function<void()> onPressed, QWidget *parent)
{
    return new PhoneButton({.onPressed = std::move(onPressed),
                            .look = {.icon = icon,
                                     .iconColor = kWhite,
                                     .backgroundColor = Qt::transparent,
                                     .iconSize = iconSize,
                                     .width = iconSize + 16,
                                     .height = iconSize + 16}},
                           parent);
}

} // namespace

// The rounded box of the line the call came in on, in the status's colour.
class CallerBox : public QWidget {
public:
    explicit CallerBox(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("callerBox"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        line = new ElidedLines(2, this);
        line->setObjectName(QStringLiteral("callerBoxLine"));
        column->addWidget(line);
        from = plainLabel(this, "callerBoxFrom");
        from->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(from);
        to = plainLabel(this, "callerBoxTo");
        to->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(to);
        row->addLayout(column, 1);
        icon = new SvgPicture(AppPicture{}, this);
        icon->setObjectName(QStringLiteral("callerBoxIcon"));
        icon->setTint(kWhite);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }

    void show(const CallScreenModel &model)
    {
        const QColor shownColor = color;
        color = model.callerBox;
        line->setText(model.line);
        from->setText(model.fromLine);
        from->setVisible(!model.fromLine.isEmpty());
        to->setText(model.toLine);
        to->setVisible(!model.toLine.isEmpty());
        QString name;
        if (model.icon == CallerBoxIcon::outgoingCall)
            name = QStringLiteral("call_made");
        else if (model.icon == CallerBoxIcon::hangUp)
            name = QStringLiteral("call_end");
        icon->setPicture(AppPicture{name.isEmpty() ? QString() : AppIcons::icon(name), QSizeF(24, 24)});
        icon->setVisible(!name.isEmpty());
        if (model.callerBox != shownColor)
            update();
    }

    ElidedLines *line = nullptr;
    QLabel *from = nullptr;
    QLabel *to = nullptr;
    SvgPicture *icon = nullptr;
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

namespace {

// The white panel of the caller information, rounded at the top.
class InfoPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kWhite);
        // Only the top corners are round: the bottom ones fall below the panel.
        const int radius = 16;
        painter.setClipRect(rect());
        painter.drawRoundedRect(rect().adjusted(0, 0, 0, radius), radius, radius);
    }
};

} // namespace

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
    m_actionRow = new QHBoxLayout(m_actionBar);
    m_actionRow->setContentsMargins(8, 8, 8, 16);
    m_actionRow->setSpacing(4);
    layout->addWidget(m_actionBar);

    followWindowWidth(this, [this](double width) { applyWidth(width); });
    if (m_context.voip)
        connect(m_context.voip.data(), &BlocBase::stateChanged, this, &CallView::render);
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
    m_back->setIcon(tintedIcon(QStringLiteral("arrow_back"), kWhite));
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
    m_name = plainLabel(m_column, "callViewName");
    nameRow->addWidget(m_name, 0);
    m_copy = new QToolButton(m_column);
    m_copy->setObjectName(QStringLiteral("callViewCopyNumber"));
    m_copy->setIcon(tintedIcon(QStringLiteral("content_copy"), kWhite));
    m_copy->setIconSize(QSize(18, 18));
    m_copy->setAutoRaise(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setToolTip(tr("Copy number"));
    connect(m_copy, &QToolButton::clicked, this, &CallView::copyNumber);
    nameRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    nameRow->addStretch();
    column->addLayout(nameRow);

    m_organizations = plainLabel(m_column, "callViewOrganizations");
    column->addWidget(m_organizations);
    m_status = plainLabel(m_column, "callViewStatus", false);
    column->addWidget(m_status);
    m_duration = plainLabel(m_column, "callViewDuration", false);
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
    m_infoPanel = new InfoPanel(parent);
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
        return styles::TextStyle{styles::roboto(size, weight), kWhite};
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

QAbstractButton *CallView::actionButton(CallScreenAction action) const
{
    const auto found = m_actionButtons.find(action);
    return found == m_actionButtons.end() ? nullptr : found->second;
}

void CallView::render()
{
    m_closeTimer.cancel();
    const VoIPState *state = m_context.voip ? &m_context.voip->state() : nullptr;
    m_shownCall = state ? state->activeCall : nullptr;
    const ExtendedCall *active = m_shownCall.get();
    const TelephonyData entry = m_deps.telephonyData.getTelephonyData(active ? active->number : QString());
    std::optional<QString> host;
    if (const std::optional<User> user = m_deps.users.getUser())
        host = user->host;
    const QColor shownBackground = m_model.background;
    m_model = CallScreenModel::of(active, entry, host, m_number, *m_deps.time.clock);

    m_name->setText(m_model.name);
    m_organizations->setVisible(m_model.organizations.has_value());
    m_organizations->setText(m_model.organizations.value_or(QString()));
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

void CallView::renderActionBar()
{
    m_actionBar->setVisible(!m_model.actions.empty());
    if (m_model.actions == m_shownActions)
        return;
    m_shownActions = m_model.actions;
    // A control may be the one being pressed: it goes once its press is over.
    for (auto &[action, button] : m_actionButtons) {
        button->hide();
        button->deleteLater();
    }
    m_actionButtons.clear();
    while (QLayoutItem *item = m_actionRow->takeAt(0))
        delete item;

    const double big = styles::getButtonSizeDialPad(m_width);
    m_actionRow->addStretch();
    for (CallScreenAction action : m_shownActions) {
        const auto onPressed = [this, action] { press(action); };
        QAbstractButton *button = nullptr;
        switch (action) {
        case CallScreenAction::sendSms:
            button = new SmsNumber({.onPressed = onPressed}, m_actionBar);
            break;
        case CallScreenAction::transferCall:
            button = iconAction(QStringLiteral("phone_forwarded"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::hangupCall:
            button = new PutDownPhoneBig({.onPressed = onPressed, .size = big}, m_actionBar);
            break;
        case CallScreenAction::pickUpCall:
            button = new PickUpPhoneBig({.onPressed = onPressed, .size = big}, m_actionBar);
            break;
        case CallScreenAction::mute:
            button = iconAction(QStringLiteral("mic"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::unmute:
            button = iconAction(QStringLiteral("mic_off"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::pause:
            button = iconAction(QStringLiteral("pause"), 32, onPressed, m_actionBar);
            break;
        case CallScreenAction::play:
            button = iconAction(QStringLiteral("play_arrow"), 32, onPressed, m_actionBar);
            break;
        }
        button->setObjectName(QString::fromLatin1(actionName(action)));
        button->setToolTip(actionTooltip(action));
        m_actionButtons[action] = button;
        m_actionRow->addWidget(button, 0, Qt::AlignVCenter);
        m_actionRow->addStretch();
    }
}

void CallView::press(CallScreenAction action)
{
    if (!m_shownCall)
        return;
    switch (action) {
    case CallScreenAction::sendSms: {
        const CallScreenSms sms =
            call_screen::smsTarget(*m_shownCall, m_deps.telephonyData.getTelephonyData(m_shownCall->number));
        if (m_context.openSmsChat)
            m_context.openSmsChat(SMSMessengerDialogChatArgs{sms.number, sms.clientId});
        return;
    }
    case CallScreenAction::transferCall:
        openContactBook();
        return;
    default:
        if (m_context.voip)
            sendCallControls(*m_context.voip, call_screen::controlsFor(action, *m_shownCall));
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
