/*
 * Draws a visitor's web analytics: place and device, call count, last page, tags, top pages and
 * sessions. The free functions and small widget classes each build one piece from the data, link
 * launcher and dates handed to them, and TessarInfoQELView picks the pieces by the loaded
 * settings. States reach the view through the base class's render(), which runs requestIfNeeded(),
 * rememberShown() and buildContent() in that order. Content is built anew when the state differs
 * from the one shown, so the pieces have no means of taking new data.
 */
#include "views/tessar_info_qel/tessar_info_qel_view.h"

#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "models/helpers/transformer_helper.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/tr_label.h"
#include "ui/widgets/two_columns.h"
#include "ui/widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {

// Limit for the link titles of the last page and of session events; the top pages show their
// titles uncut.
constexpr int kTitleLength = 40;
constexpr double kIconHeight = 20;
// Written as alpha, red, green, blue: FF is full opacity, then C1, E4 and C2. fromRgba() is used
// because it keeps the alpha part.
const QColor kPaleGreen = QColor::fromRgba(0xFFC1E4C2);
const QColor kPaleBox = QColor::fromRgba(0xFFF2F2F2);
const QColor kBorder = QColor::fromRgba(0xFFE0E0E0);

// Shows the text as given, so callers translate it beforehand where needed. Fixed English captions
// go through TrLabel in caption() and sectionTitle() instead.
QLabel *textLabel(const QString &text, QWidget *parent, double size = 14, int weight = 400,
                  QColor color = palette::text85)
{
    auto *label = new QLabel(parent);
    setWrappingText(label, text);
    styles::TextStyle{styles::roboto(size, weight), color}.apply(label);
    return label;
}

SvgPicture *iconWithTooltip(const AppPicture &picture, const QString &tooltip, QWidget *parent)
{
    auto *widget = new SvgPicture(picture, parent);
    // Qt shows a tooltip that looks like HTML as rich text, and these texts come from visit data,
    // so they pass through plainToolTip() first.
    widget->setToolTip(plainToolTip(tooltip));
    return widget;
}

// The device kinds the service names, in the manager's language; anything else as it came.
QString deviceText(const QString &kind)
{
    // Lower case is used for the comparison alone: "Desktop" and "desktop" both match, while an
    // unknown kind is returned with its own spelling.
    const QString lower = kind.toLower();
    if (lower == QLatin1String("desktop"))
        return tr("Desktop");
    if (lower == QLatin1String("mobile"))
        return tr("Mobile");
    if (lower == QLatin1String("tablet"))
        return tr("Tablet");
    return kind;
}

// The outcomes of a visitor's call, in the manager's language; anything else as it came.
QString callStatusText(const QString &status)
{
    // The outcome is read from the file name of the icon chosen for the status, so icon and
    // tooltip class a status alike. A path ending in "/no_answer.svg" is cut to "no_answer.svg"
    // and then to "no_answer". The icon files' names therefore matter here: after a renaming the
    // raw status would be shown.
    const QString name =
        AppIcons::callStatus(status, kIconHeight).path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    if (name == QLatin1String("answered"))
        return tr("Answered");
    if (name == QLatin1String("busy"))
        return tr("Busy");
    if (name == QLatin1String("failed"))
        return tr("Failed");
    if (name == QLatin1String("no_answer"))
        return tr("No answer");
    return status;
}

// A rounded box in one colour, with a thin border when given one.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, std::optional<QColor> border, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_border(border)
    {}
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the one-pixel border inside the widget. At 100 by 40 the path
        // runs from 0.5 to 99.5 and from 0.5 to 39.5, so the stroke covers 0 to 100 and 0 to 40
        // without being cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, m_fill);
        // The painter has no brush set, so drawPath() adds the outline alone and leaves the fill
        // as it is.
        if (m_border) {
            painter.setPen(QPen(*m_border, 1));
            painter.drawPath(path);
        }
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
};

// Takes the place of the rows in topPages() and allSessions() when their list is empty.
QWidget *paleBox(const QString &text, QWidget *parent)
{
    auto *box = new RoundedBox(kPaleBox, std::nullopt, parent);
    box->setObjectName(QStringLiteral("noDataForPeriod"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *label = textLabel(text, box, 14, 400, palette::text60);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return box;
}

// A small grey caption before a value.
QWidget *caption(const QString &english, QWidget *parent)
{
    auto *label = new TrLabel(english, parent);
    styles::TextStyle{styles::roboto(12), palette::text60}.apply(label);
    return label;
}

QWidget *sectionTitle(const QString &english, QWidget *parent)
{
    auto *title = new TrLabel(english, parent);
    styles::TextStyle{styles::roboto(16, 500), palette::text85}.apply(title);
    return title;
}

// The browser, system and device of a visit, each with its name as tooltip.
void addDeviceIcons(QHBoxLayout *row, const QString &browser, const QString &os, const QString &device, QWidget *parent)
{
    row->addWidget(iconWithTooltip(AppIcons::browser(browser, kIconHeight), browser, parent));
    row->addWidget(iconWithTooltip(AppIcons::os(os, kIconHeight), os, parent));
    // The icon is looked up by the kind as it came; only the tooltip is translated. Looking it up
    // by the translated word would make the icon depend on the language.
    row->addWidget(iconWithTooltip(AppIcons::device(device, kIconHeight), deviceText(device), parent));
}

void addPlace(QHBoxLayout *row, const QString &countryIso, const QString &city, QWidget *parent)
{
    // The flag is looked up by the code as it came, and only the tooltip is put in capitals: "de"
    // reads "DE".
    row->addWidget(iconWithTooltip(AppIcons::flag(countryIso), countryIso.toUpper(), parent));
    row->addWidget(textLabel(city, parent));
}

// The six texts have the same type, so swapped arguments still compile. The order is the left
// column from top to bottom, then the right one.
QWidget *tagTable(const QString &visits, const QString &term, const QString &referral, const QString &campaign,
                  const QString &source, const QString &medium, QWidget *parent)
{
    auto *table = new TwoColumns(
        {{QStringLiteral("Visits"), visits}, {QStringLiteral("Term"), term}, {QStringLiteral("Referrer"), referral}},
        {{QStringLiteral("Campaign"), campaign},
         {QStringLiteral("Source"), source},
         {QStringLiteral("Medium"), medium}},
        parent);
    return table;
}

// The path must already begin with the host name and carry no scheme, since nothing but the scheme
// is put in front of it.
QString pageUrl(const QString &path)
{
    return QStringLiteral("https://") + path;
}

QWidget *eyeIcon(QWidget *parent, QColor color)
{
    auto *eye = new SvgPicture(AppPicture{AppIcons::icon(QStringLiteral("visibility")), QSizeF(18, 18)}, parent);
    eye->setTint(color);
    return eye;
}

// The last page the visitor opened: green with "NOW" while the visitor is on the site.
QWidget *lastPageCard(const TessarInfo &info, const TessarInfoQELLoadedState &state, UrlLauncher &launcher,
                      const Clock &clock, QWidget *parent)
{
    // Stays empty when there are no sessions, or when the first session gives no page. front()
    // must not be called on an empty list, hence the check before it.
    std::optional<SessionData> page;
    if (!info.allSessions.empty())
        page = info.allSessions.front().getSessionDataByType();
    if (!page) {
        // This card looks the same whether or not the visitor is live, and it has neither the
        // "live" property nor a link, badge or time.
        auto *card = new RoundedBox(kPaleGreen, std::nullopt, parent);
        card->setObjectName(QStringLiteral("lastPageCard"));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(new TrLabel(QStringLiteral("Last page not available"), card));
        return card;
    }
    const bool live = state.isLive;
    // One colour for the link, the eye, the time spent and the start time, chosen to stand out
    // from the card: white on the live colour, black on white.
    const QColor text = live ? QColor(Qt::white) : QColor(Qt::black);
    auto *card = new RoundedBox(live ? TessarInfoQELView::liveColor : QColor(Qt::white),
                                live ? std::nullopt : std::optional<QColor>(palette::grey), parent);
    card->setObjectName(QStringLiteral("lastPageCard"));
    // Keeps the state on the widget itself, where other code can read it by property name.
    card->setProperty("live", live);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    // Only the caption is shortened; the link opens the full path.
    auto *link = new HyperlinkButton(
        {StrHelper::ellipsis(kTitleLength, page->title), pageUrl(page->path), text, 14, launcher}, card);
    link->setObjectName(QStringLiteral("lastPageLink"));
    top->addWidget(link, 1);
    top->addWidget(eyeIcon(card, text));
    layout->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    auto *badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("lastPageBadge"));
    badge->setTextFormat(Qt::PlainText);
    if (live) {
        // Put in capitals after the translation, so the text looked up stays "Now".
        badge->setText(tr("Now").toUpper());
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; "
                                            "padding: 1px 8px; }")
                                 .arg(TessarInfoQELView::nowBadgeColor.name()));
        badge->setFont(styles::roboto(12, 500));
    } else {
        // Takes the clock as an argument, so the wording depends on the time that clock gives and
        // not directly on the system's.
        badge->setText(page->whenSessionStarted(clock));
        styles::TextStyle{styles::roboto(12), text}.apply(badge);
    }
    bottom->addWidget(badge);
    bottom->addStretch(1);
    auto *spent = textLabel(TransformerHelper::prettyDurationTransformer(page->time), card, 12, 400, text);
    spent->setObjectName(QStringLiteral("lastPageTime"));
    bottom->addWidget(spent);
    layout->addLayout(bottom);
    return card;
}

// Draws one row for each page in the order given. The five in the title is not enforced here: the
// length of the list is up to the caller.
QWidget *topPages(const std::vector<PageView> &pages, UrlLauncher &launcher, const DateEnv &dates, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("topPages"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("Top 5 visited pages"), section));
    if (pages.empty()) {
        layout->addWidget(paleBox(tr("No data found for selected period"), section));
        return section;
    }
    for (const PageView &page : pages) {
        auto *row = new QWidget(section);
        row->setObjectName(QStringLiteral("topPage"));
        // Two by two cells: title and view count above, date of the last view and time spent
        // below.
        auto *grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        grid->addWidget(new HyperlinkButton({page.title, pageUrl(page.path), palette::green, 14, launcher}, row), 0, 0);
        grid->addWidget(
            textLabel(TransformerHelper::prettyDateTransformer(page.lastIner, QStringLiteral("dd MMM yyyy"), dates),
                      row, 12, 400, palette::text60),
            1, 0);
        auto *count = new QHBoxLayout;
        count->setSpacing(4);
        count->addWidget(eyeIcon(row, palette::text60));
        count->addWidget(textLabel(QString::number(page.count), row, 12));
        grid->addLayout(count, 0, 1, Qt::AlignRight);
        grid->addWidget(
            textLabel(TransformerHelper::prettyDurationTransformer(page.time), row, 12, 400, palette::text60), 1, 1,
            Qt::AlignRight);
        // The first column takes the spare width, which keeps the count and the time at the right
        // edge.
        grid->setColumnStretch(0, 1);
        layout->addWidget(row);
    }
    return section;
}

// One event of a visit: a page view with its title, or a call with its outcome, parties and report.
QWidget *sessionItem(const SessionData &item, UrlLauncher &launcher, const DateEnv &dates, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("sessionItem"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    // The type must match exactly. An event that is neither a page view nor a call gets just the
    // top line with its date and duration.
    const bool pageview = item.type == QLatin1String("pageview");
    const bool call = item.type == QLatin1String("call");

    auto *top = new QHBoxLayout;
    top->addWidget(
        textLabel(TransformerHelper::prettyDateTransformer(item.date, QStringLiteral(" dd MMM yyyy  HH:mm:ss"), dates),
                  row, 12, 400, palette::text60));
    top->addStretch(1);
    if (call) {
        auto *status =
            iconWithTooltip(AppIcons::callStatus(item.status, kIconHeight), callStatusText(item.status), row);
        status->setObjectName(QStringLiteral("callStatus"));
        top->addWidget(status);
    }
    // A page view keeps its length in time, the other events in duration. A page view with time 35
    // and duration 0 shows 35, and a call with time 0 and duration 90 shows 90.
    top->addWidget(textLabel(TransformerHelper::prettyDurationTransformer(pageview ? item.time : item.duration), row,
                             12, 400, palette::text60));
    layout->addLayout(top);

    if (call) {
        auto *parties = new QHBoxLayout;
        parties->setSpacing(6);
        parties->addWidget(caption(QStringLiteral("from:"), row));
        parties->addWidget(textLabel(item.caller, row, 12));
        parties->addWidget(caption(QStringLiteral("to:"), row));
        parties->addWidget(textLabel(item.callee, row, 12));
        parties->addStretch(1);
        if (!item.reportLink.isEmpty()) {
            auto *launch = new QToolButton(row);
            launch->setObjectName(QStringLiteral("reportLink"));
            launch->setIcon(tintedIcon(QStringLiteral("launch"), palette::green, 20));
            launch->setAutoRaise(true);
            launch->setCursor(Qt::PointingHandCursor);
            launch->setToolTip(plainToolTip(item.reportLink));
            // Copied for the handler, because item is a reference into data that may be gone when
            // the button is pressed.
            const QString link = item.reportLink;
            // The button is also the context object, so the connection ends with it. The launcher
            // is held by reference and must outlive the button.
            QObject::connect(launch, &QToolButton::clicked, launch,
                             [launch, link, &launcher] { UriHelper::launch(launch, link, launcher); });
            parties->addWidget(launch);
        }
        layout->addLayout(parties);
    } else if (pageview) {
        auto *title = new HyperlinkButton(
            {StrHelper::ellipsis(kTitleLength, item.title), pageUrl(item.path), palette::green, 14, launcher}, row);
        title->setObjectName(QStringLiteral("sessionPage"));
        layout->addWidget(title);
    }
    return row;
}

// One visit: its date, place and device; opened, its tags and its events.
class SessionRow : public QWidget {
public:
    // Takes its own copy of the session, because the details are built at the first opening, which
    // may come after the state it was read from has been replaced. The launcher is kept by
    // reference and must outlive the row.
    SessionRow(Session session, UrlLauncher &launcher, DateEnv dates, QWidget *parent)
        : QWidget(parent), m_session(std::move(session)), m_launcher(launcher), m_dates(std::move(dates))
    {
        setObjectName(QStringLiteral("sessionRow"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto *header = new QHBoxLayout;
        header->setSpacing(6);
        // Read from the member: the session parameter was moved from in the initialiser list.
        const SummarySession &summary = m_session.summarySession;
        header->addWidget(textLabel(
            TransformerHelper::prettyDateTransformer(summary.dateOfSession, QStringLiteral("dd MMM yyyy"), m_dates),
            this, 14, 500));
        addPlace(header, summary.countryIso, summary.city, this);
        header->addStretch(1);
        addDeviceIcons(header, summary.browser, summary.operatingSystem, summary.device, this);
        m_toggle = new QToolButton(this);
        m_toggle->setObjectName(QStringLiteral("expand"));
        m_toggle->setAutoRaise(true);
        m_toggle->setCheckable(true);
        m_toggle->setIcon(tintedIcon(QStringLiteral("expand_more"), palette::text60, 20));
        m_toggle->setToolTip(tr("Details"));
        // The button's checked state is the record of open or closed. A click on it and a press on
        // the row both end in toggled(), so setExpanded() has this one caller.
        connect(m_toggle, &QToolButton::toggled, this, [this](bool open) { setExpanded(open); });
        header->addWidget(m_toggle);
        layout->addLayout(header);
    }

    QWidget *details() const { return m_details; }

protected:
    // Qt hands a press that a child ignores up to its parent, so a press on the row outside its
    // buttons can open or close it. Going through the button keeps its checked state in step.
    void mousePressEvent(QMouseEvent *) override { m_toggle->toggle(); }

private:
    void setExpanded(bool open)
    {
        // The details are built once, when first wanted, which keeps a long list of visits cheap
        // to draw. Open, close and open again builds, hides and then shows the same widget.
        if (open && !m_details)
            buildDetails();
        if (m_details)
            m_details->setVisible(open);
        m_toggle->setIcon(
            tintedIcon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), palette::text60, 20));
    }
    void buildDetails()
    {
        m_details = new QWidget(this);
        m_details->setObjectName(QStringLiteral("sessionDetails"));
        auto *layout = new QVBoxLayout(m_details);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(4);
        const UTMSession &utm = m_session.utmSession;
        // Under "Visits" goes the number of this visit's events, whereas buildLoaded() puts the
        // number of sessions in the period there.
        layout->addWidget(tagTable(QString::number(m_session.sessionData.size()), utm.term, utm.referral, utm.campaign,
                                   utm.source, utm.medium, m_details));
        for (const SessionData &item : m_session.sessionData)
            layout->addWidget(sessionItem(item, m_launcher, m_dates, m_details));
        // The cast holds because the constructor installs a QVBoxLayout on the row; a change of
        // layout type there must be made here too. The details land below the header.
        static_cast<QVBoxLayout *>(this->layout())->addWidget(m_details);
    }

    Session m_session;
    UrlLauncher &m_launcher;
    DateEnv m_dates;
    QToolButton *m_toggle = nullptr;
    // Null until the row is first opened.
    QWidget *m_details = nullptr;
};

QWidget *allSessions(const std::vector<Session> &sessions, UrlLauncher &launcher, const DateEnv &dates, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("allSessions"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("All sessions"), section));
    if (sessions.empty()) {
        layout->addWidget(paleBox(tr("No data found for selected period"), section));
        return section;
    }
    // Each row copies its session, so the rows do not depend on the list after this call.
    for (const Session &session : sessions)
        layout->addWidget(new SessionRow(session, launcher, dates, section));
    return section;
}

} // namespace

TessarInfoQELView::TessarInfoQELView(BlocHandle<TessarInfoQELBloc> bloc, QString clientId, Dependencies dependencies,
                                     QWidget *parent)
    : TessarInfoPanel(QStringLiteral("TessarInfoQELView"), parent), m_bloc(std::move(bloc)),
      m_clientId(std::move(clientId)), m_deps(std::move(dependencies))
{
    // No request is sent from here, unlike in the CRM panel: requestIfNeeded() sends it during a
    // render, when the state is empty and there is a client id.
    bindController(*m_bloc);
}

TessarInfoQELView::~TessarInfoQELView() = default;

void TessarInfoQELView::setClientId(QString clientId)
{
    if (clientId == m_clientId)
        return;
    m_clientId = std::move(clientId);
    // Sends a request if one is due. The old content stays until the controller's state changes,
    // as rememberShown() does not look at the client id.
    render();
}

void TessarInfoQELView::announceError()
{
    if (const std::optional<QString> message = errorToShow<TessarInfoQELErrorState>(m_bloc->state())) {
        showErrorMessage(*message);
        // The false reports the message as shown. errorToShow() gives a message only while the
        // error's showMessage is set, which is what limits the snack bar to one for each error.
        m_bloc->add(TessarInfoQELShowErrorMessageEvent{QString(), *message, false});
    }
}

void TessarInfoQELView::requestIfNeeded()
{
    // An empty client id asks for nothing: the analytics a "call" event loaded stay.
    if (m_clientId.isEmpty() || m_requested == m_clientId)
        return;
    const TessarInfoQELState &state = m_bloc->state();
    const auto *loaded = std::get_if<TessarInfoQELLoadedState>(&state);
    // Asks when nothing is loaded yet or when the data belongs to another client. With A loaded
    // and the id changed to B, B is asked for once, and m_requested stops further redraws from
    // repeating it. The loading and error states ask for nothing, so a failure does not lead to an
    // endless run of requests.
    if (std::holds_alternative<TessarInfoQELEmptyState>(state) || (loaded && loaded->clientId != m_clientId)) {
        m_requested = m_clientId;
        m_bloc->add(TessarInfoQELRequestEvent{m_clientId});
    }
}

// Compares the state alone, because the client id is not drawn. m_shown starts empty, which
// differs from every state, so the first render gets its content.
bool TessarInfoQELView::rememberShown()
{
    if (m_shown == m_bloc->state())
        return false;
    m_shown = m_bloc->state();
    return true;
}

QWidget *TessarInfoQELView::buildContent()
{
    const TessarInfoQELState &state = m_bloc->state();
    if (std::holds_alternative<TessarInfoQELLoadingState>(state))
        return loadingView();
    if (const auto *loaded = std::get_if<TessarInfoQELLoadedState>(&state))
        return buildLoaded(*loaded);
    // The empty and error states both end here; the error's message appears separately through
    // announceError().
    return new NoDataView(tr("No tessarin info"), this);
}

QWidget *TessarInfoQELView::buildLoaded(const TessarInfoQELLoadedState &state)
{
    const TessarInfo &info = state.info;
    // Data may load and still hold nothing to show; the panel then looks as it does without data,
    // whatever the settings switch on.
    if (info.isEmptyData())
        return new NoDataView(tr("No tessarin info"), this);
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("tessarInfoLoaded"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const TessarinSettings &settings = state.settings;
    // Each setting switches its own part, and with all three off the column is empty. This one
    // covers the visitor line, the calls line, the last page and the tag table together.
    if (settings.enabledGeneralInfo) {
        auto *visitor = new QWidget(column);
        visitor->setObjectName(QStringLiteral("visitorLine"));
        auto *row = new QHBoxLayout(visitor);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        addPlace(row, info.countryIso, info.city, visitor);
        row->addStretch(1);
        addDeviceIcons(row, info.browser, info.operatingSystem, info.device, visitor);
        layout->addWidget(visitor);

        // Joined from separately translated words: 3 calls and a period of "30" give "3 calls for
        // 30 days" in English. The order of the words is the same in each language.
        auto *calls = textLabel(
            QStringList{QString::number(info.forPeriodCalls), tr("calls"), tr("for"), settings.periodInDays, tr("days")}
                .join(QLatin1Char(' ')),
            column, 14, 500);
        calls->setObjectName(QStringLiteral("callsLine"));
        layout->addWidget(calls);
        // The clock in the dependencies must be set, as it is dereferenced here. The card reads
        // the first session even when the list of sessions is switched off below.
        layout->addWidget(lastPageCard(info, state, m_deps.launcher, *m_deps.dates.clock, column));
        QWidget *tags = tagTable(QString::number(info.sessionsForPeriod), info.term, info.referral, info.campaign,
                                 info.source, info.medium, column);
        tags->setObjectName(QStringLiteral("tagTable"));
        layout->addWidget(tags);
    }
    if (settings.enabledTopPagesForPeriod)
        layout->addWidget(topPages(info.topPageviews, m_deps.launcher, m_deps.dates, column));
    // Handed the whole list, including the session whose page the last-page card shows.
    if (settings.enabledAllSessionsForPeriod)
        layout->addWidget(allSessions(info.allSessions, m_deps.launcher, m_deps.dates, column));
    return column;
}

} // namespace merrow
