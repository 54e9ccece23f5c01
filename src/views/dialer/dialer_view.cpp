/*
 * Puts together the dial page: an editable number field, a keypad and a row of call buttons.
 * Typing, key taps and erasing all end in NumTextField::changeTo(), which reports a new number
 * once, and DialerView passes it to the dialer bloc. The way back is setNumber(), which reports
 * nothing, so the two cannot echo each other. The VoIP state picks the visible buttons, and the
 * window width sets the sizes through applyWidth(). Both blocs may be null, and the page then
 * works without storing numbers or placing calls.
 */
#include "views/dialer/dialer_view.h"

#include "bloc/dialer/dialer_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace merrow {

namespace {

// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb ignores; the
// translucent hint colour depends on that.
const QColor kKeyBackground = QColor::fromRgba(0xFFEFEFEF);
const QColor kFieldBackground = QColor::fromRgba(0xFFF2F2F2);
const QColor kHint = QColor::fromRgba(0x66000000); // black at 40 %
const QMargins kFieldTextMargins(8, 6, 8, 6);
constexpr int kCursorToHint = 4;

} // namespace

NumTextField::NumTextField(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("NumTextField"));
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    setTextMargins(kFieldTextMargins);
    // The program's style sheet takes over the look of every field, a palette's base colour among
    // it: the field's grey is a rule of its own.
    setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: none; color: rgba(0, 0, 0, %2); }")
                      .arg(kFieldBackground.name())
                      .arg(palette::text85.alpha()));
    QPalette p = palette();
    p.setColor(QPalette::Base, kFieldBackground);
    p.setColor(QPalette::Text, palette::text85);
    p.setColor(QPalette::PlaceholderText, kHint);
    setPalette(p);
    m_clear = addAction(tintedIcon(QStringLiteral("close"), palette::grey), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("clearNumber"));
    connect(m_clear, &QAction::triggered, this, &NumTextField::clearNumber);
    // textEdited comes only from the user's own edits, while textChanged also follows setText().
    // Formatting hangs on the first, so the setText() inside edited() does not call it again; the
    // hint's room hangs on the second, so it follows changes made by code too.
    connect(this, &QLineEdit::textEdited, this, &NumTextField::edited);
    connect(this, &QLineEdit::returnPressed, this, &NumTextField::submitted);
    connect(this, &QLineEdit::textChanged, this, &NumTextField::makeRoomForHint);
    // Has to come after the clear action is created, because translate() sets its tooltip.
    translate();
}

void NumTextField::translate()
{
    setPlaceholderText(tr("Type phone number"));
    m_clear->setToolTip(tr("Clear"));
    // A translated hint has a different width, so the space reserved for it is measured again.
    makeRoomForHint();
}

void NumTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        translate();
    else if (event->type() == QEvent::FontChange)
        makeRoomForHint();
}

void NumTextField::focusInEvent(QFocusEvent *event)
{
    // The base class runs first so that the focus state is settled when showsOwnHint() asks for
    // it.
    QLineEdit::focusInEvent(event);
    makeRoomForHint();
}

void NumTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    makeRoomForHint();
}

void NumTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    makeRoomForHint();
}

bool NumTextField::showsOwnHint() const
{
    // Qt hides the hint of a centred field while it has focus, and this one is focused whenever it
    // is shown: the hint is drawn here instead, right after the cursor.
    return text().isEmpty() && hasFocus() && !placeholderText().isEmpty();
}

// Widens the right text margin by the hint's width, which pulls the centred cursor left so that
// cursor and hint look centred together. A hint 120 wide in an area of 284 gives a right margin of
// 8 + 124 = 132. In an area of 100 the extra is capped at 84, which keeps 16 for the cursor. When
// the hint is not drawn here, the plain margins return.
void NumTextField::makeRoomForHint()
{
    QMargins margins = kFieldTextMargins;
    if (showsOwnHint()) {
        const int area = contentsRect().marginsRemoved(kFieldTextMargins).width();
        margins.setRight(margins.right()
                         + std::min(fontMetrics().horizontalAdvance(placeholderText()) + kCursorToHint, std::max(0, area - 16)));
    }
    // This runs on every change of text, focus, font and size, so margins that already fit are
    // left alone.
    if (margins != textMargins())
        setTextMargins(margins);
}

void NumTextField::paintEvent(QPaintEvent *event)
{
    // The field paints its background and cursor first; the hint would be covered if it were drawn
    // earlier.
    QLineEdit::paintEvent(event);
    if (!showsOwnHint())
        return;
    QPainter painter(this);
    painter.setPen(kHint);
    // Measured with the plain margins, not the widened ones: the hint is drawn in exactly the
    // space that makeRoomForHint() took away from the text.
    const QRect area = contentsRect().marginsRemoved(kFieldTextMargins);
    const int left = cursorRect().center().x() + kCursorToHint / 2;
    const QRect hintArea(left, area.top(), std::max(0, area.right() - left), area.height());
    painter.drawText(hintArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(placeholderText(), Qt::ElideRight, hintArea.width()));
}

void NumTextField::edited(const QString &text)
{
    // The old cursor is worked out from the change in length. With "123" accepted, typing 9 after
    // the 1 gives "1923" with the cursor at 2, so it stood at 2 - (4 - 3) = 1. Erasing the last
    // digit gives "12" with the cursor at 2, so it stood at 2 - (2 - 3) = 3. The clamp keeps the
    // position within the old text.
    const NumberInput typed{text, cursorPosition()};
    // Where the cursor stood before the change, as near as the change lets us tell.
    const qsizetype before =
        std::clamp<qsizetype>(typed.cursor - (text.size() - m_accepted.size()), 0, m_accepted.size());
    const NumberInput old{m_accepted, before};
    // Starting from the old input means that an exception in the formatting undoes the edit: the
    // field returns to the last accepted number and nothing is reported.
    NumberInput result = old;
    try {
        result = limitNumberInput(old, formatNumberInput(old, typed));
    } catch (...) {
        log().e(QStringLiteral("DialerView:NumTextField:TextInputFormatter"), std::current_exception());
    }
    // setText() moves the cursor to the end, so the cursor is placed afterwards. The report comes
    // last, when text and cursor are final.
    if (result.text != text)
        setText(result.text);
    setCursorPosition(int(result.cursor));
    changeTo(result.text);
}

void NumTextField::changeTo(const QString &text)
{
    // An edit that formatting turned back into the accepted number is no change and is not
    // reported.
    if (text == m_accepted)
        return;
    // Stored before the signal, so a listener that calls setNumber() with the same number finds it
    // already in place.
    m_accepted = text;
    Q_EMIT numberChanged(text);
}

// For numbers that come from outside. It sets the accepted number without emitting numberChanged,
// and leaves an equal text untouched so the cursor does not jump.
void NumTextField::setNumber(const QString &number)
{
    m_accepted = number;
    if (text() != number)
        setText(number);
}

// Adds at the end wherever the cursor stands. setText() does not raise textEdited, so the change
// is reported by hand, as in eraseLast() and clearNumber().
void NumTextField::appendKey(const QString &key)
{
    const QString next = m_accepted + key;
    setText(next);
    changeTo(next);
}

void NumTextField::eraseLast()
{
    if (m_accepted.isEmpty())
        return;
    const QString next = m_accepted.chopped(1);
    setText(next);
    changeTo(next);
}

void NumTextField::clearNumber()
{
    clear();
    changeTo(QString());
}

NumberButton::NumberButton(DialerKey key, Timers &timers, QWidget *parent)
    : QAbstractButton(parent), m_key(std::move(key)), m_timers(timers)
{
    setObjectName(QStringLiteral("NumberButton"));
    setText(m_key.character);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One press ends in either tapped or longPressed, not both. Holding until the timer fires sets
    // m_longPressed, and the click that follows the release is then swallowed. Each new press
    // clears the flag, so an earlier hold has no effect on it.
    connect(this, &QAbstractButton::pressed, this, [this] {
        m_longPressed = false;
        m_longPressTimer = m_timers.singleShot(kLongPress, this, [this] {
            m_longPressed = true;
            Q_EMIT longPressed(m_key.longPressText());
        });
    });
    // Qt emits released before clicked, so the timer is stopped before the tap is handled. It is
    // also emitted when the pointer is dragged off the button, which ends the wait for a long
    // press.
    connect(this, &QAbstractButton::released, this, [this] { m_longPressTimer.cancel(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_longPressed)
            Q_EMIT tapped(m_key.character);
        m_longPressed = false;
    });
}

void NumberButton::setSizes(double box, double characterSize, double lettersSize)
{
    m_box = box;
    m_characterSize = characterSize;
    m_lettersSize = lettersSize;
    // The size hint depends on m_box, so the layout has to be told to ask for it again; update()
    // alone would only repaint.
    updateGeometry();
    update();
}

QSize NumberButton::sizeHint() const
{
    // Rounded up so that the key is not smaller than asked for: 71.2 gives 72.
    const int side = int(std::ceil(m_box));
    return {side, side};
}

void NumberButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The smaller side sets the diameter, so the key stays a centred circle even in a rectangle
    // that is not square.
    const double side = std::min(width(), height());
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? kKeyBackground.darker(112) : kKeyBackground);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(palette::grey, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }

    // The letters' line is kept on every key, so the characters of a row stand level.
    const QFont character = styles::roboto(m_characterSize, 400);
    const QFont letters = styles::roboto(m_lettersSize, 500, 0.5);
    const QFontMetricsF characterMetrics(character);
    const QFontMetricsF lettersMetrics(letters);
    // The two lines are centred as one block. With heights 30 and 12 around a centre at 36 the
    // block starts at 15: the character takes 15 to 45 and the letters 45 to 57.
    const double total = characterMetrics.height() + lettersMetrics.height();
    const double top = circle.center().y() - total / 2;
    painter.setPen(palette::text85);
    painter.setFont(character);
    painter.drawText(QRectF(circle.left(), top, side, characterMetrics.height()), Qt::AlignCenter, m_key.character);
    painter.setFont(letters);
    painter.setPen(palette::text60);
    painter.drawText(QRectF(circle.left(), top + characterMetrics.height(), side, lettersMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, m_key.letters);
}

NumPad::NumPad(Timers &timers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NumPad"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(0);
    const auto &keys = dialerKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto *button = new NumberButton(keys[i], timers, this);
        connect(button, &NumberButton::tapped, this, &NumPad::tapped);
        connect(button, &NumberButton::longPressed, this, &NumPad::longPressed);
        // Fills the grid row by row, three keys to a row: index 7 lands in row 2, column 1, both
        // counted from zero.
        m_grid->addWidget(button, int(i / 3), int(i % 3), Qt::AlignCenter);
        m_keys.push_back(button);
    }
    for (int column = 0; column < 3; ++column)
        m_grid->setColumnStretch(column, 1);
}

NumberButton *NumPad::key(const QString &character) const
{
    for (NumberButton *button : m_keys)
        if (button->key().character == character)
            return button;
    // A character that no key carries gives null, so callers must check.
    return nullptr;
}

// Sizes the keys before fixing the pad's own width, all from the same window width, so keys, gaps
// and row stay in proportion.
void NumPad::applyWidth(double width)
{
    const double box = styles::getButtonSizeDialPad(width);
    for (NumberButton *button : m_keys)
        button->setSizes(box, styles::getFontSizeDialPad(width), styles::getFontSizeSmall(width));
    m_grid->setVerticalSpacing(int(std::round(2 * styles::getButtonPaddingDialPad(width))));
    setFixedWidth(int(std::round(styles::getRowSizeDialPad(width))));
}

NumPadControl::NumPadControl(Actions actions, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NumPadControl"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sms = new SmsNumber({.onPressed = std::move(actions.sendSms), .padding = 18}, this);
    m_call = new PickUpPhoneBig({.onPressed = std::move(actions.call)}, this);
    m_hangUp = new PutDownPhoneBig({.onPressed = std::move(actions.hangUp)}, this);
    m_erase = new ErasePhoneNumber({.onPressed = std::move(actions.erase)}, this);
    row->addWidget(m_sms, 1, Qt::AlignCenter);
    row->addWidget(m_call, 1, Qt::AlignCenter);
    row->addWidget(m_hangUp, 1, Qt::AlignCenter);
    row->addWidget(m_erase, 1, Qt::AlignCenter);
    translate();
    // Gives m_shown and the buttons a matching state from the start, before the owner has rendered
    // any call state.
    render(DialerControls::call);
}

// Call and hang-up share the middle place, and at most one of them is visible. With none, all four
// buttons are hidden.
void NumPadControl::render(DialerControls controls)
{
    m_shown = controls;
    m_sms->setVisible(controls != DialerControls::none);
    m_call->setVisible(controls == DialerControls::call);
    m_hangUp->setVisible(controls == DialerControls::hangUp);
    m_erase->setVisible(controls != DialerControls::none);
}

QAbstractButton *NumPadControl::smsButton() const
{
    // Answers from m_shown rather than from isVisible(), which would be false for all buttons
    // while the page itself is off screen.
    return m_shown == DialerControls::none ? nullptr : m_sms;
}

QAbstractButton *NumPadControl::middleButton() const
{
    switch (m_shown) {
    case DialerControls::call:
        return m_call;
    case DialerControls::hangUp:
        return m_hangUp;
    case DialerControls::none:
        // No button stands in the middle in this state, so the result is null.
        break;
    }
    return nullptr;
}

QAbstractButton *NumPadControl::eraseButton() const
{
    return m_shown == DialerControls::none ? nullptr : m_erase;
}

void NumPadControl::applyWidth(double width)
{
    const double box = styles::getButtonSizeDialPad(width);
    for (PhoneButton *button : {m_sms, m_call, m_hangUp, m_erase})
        button->setBox(box, box);
    m_erase->setIconSize(styles::getSizeDialerControlBtn(width));
    // The row keeps its height while it shows nothing (a call ringing in), so the page stays put.
    setFixedSize(int(std::round(styles::getRowSizeDialPad(width))), int(std::ceil(box)));
}

void NumPadControl::translate()
{
    m_sms->setToolTip(tr("Send SMS"));
    m_call->setToolTip(tr("Call"));
    m_hangUp->setToolTip(tr("Hangup call"));
    m_erase->setToolTip(tr("Delete symbol"));
}

void NumPadControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        translate();
}

DialerView::DialerView(CallViewContext context, Timers &timers, QWidget *parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("DialerView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dialerBody"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(p);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    m_column = new QWidget(content);
    auto *inner = new QVBoxLayout(m_column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(16);

    m_field = new NumTextField(m_column);
    connect(m_field, &NumTextField::numberChanged, this, &DialerView::numberChanged);
    connect(m_field, &NumTextField::submitted, this, &DialerView::submit);
    inner->addWidget(m_field);

    m_numPad = new NumPad(timers, m_column);
    connect(m_numPad, &NumPad::tapped, this, &DialerView::keyTapped);
    // A long press goes straight to the field and sends no tone, unlike a tap, which passes
    // through keyTapped().
    connect(m_numPad, &NumPad::longPressed, m_field, &NumTextField::appendKey);
    inner->addWidget(m_numPad, 0, Qt::AlignHCenter);

    // The call button and the Enter key in the field share submit(), so both follow the same
    // checks.
    m_controls = new NumPadControl({.sendSms = [this] { sendSms(); },
                                    .call = [this] { submit(); },
                                    .hangUp = [this] { hangUp(); },
                                    .erase = [this] { m_field->eraseLast(); }},
                                   m_column);
    inner->addWidget(m_controls, 0, Qt::AlignHCenter);

    column->addWidget(m_column, 0, Qt::AlignHCenter);
    column->addStretch();
    m_scroll->setWidget(content);

    // Hooked up only after the field, keypad and buttons exist, because applyWidth() uses all of
    // them.
    followWindowWidth(this, [this](double width) { applyWidth(width); });
    // With a VoIP bloc the buttons follow its state; without one they are rendered once, as the
    // plain call layout.
    if (m_context.voip)
        bindView(this, m_context.voip.data(), [this](const VoIPState &) { renderControls(); });
    else
        renderControls();
    // While another keypad (the call screen's) is the one in use, this one follows the number.
    if (m_context.dialer)
        listenBloc(this, m_context.dialer.data(), [this](const DialerState &) {
            // A visible field is itself where the number is being edited, so it is not overwritten
            // from the store.
            if (!isVisible())
                showStoredNumber();
        });
    showStoredNumber();
}

QSize DialerView::sizeHint() const
{
    const QWidget *content = m_scroll->widget();
    // A scroll area limits its own size hint, so the content's hint is used where it is larger.
    return content ? content->sizeHint().expandedTo(QWidget::sizeHint()) : QWidget::sizeHint();
}

void DialerView::applyWidth(double width)
{
    m_column->setFixedWidth(int(std::round(styles::getDialerWidth(width))));
    // The font grows with the window: a width of 400 gives a size of 20.
    m_field->setFont(styles::openSans(width * 0.05, 400, 0.15));
    m_numPad->applyWidth(width);
    m_controls->applyWidth(width);
}

void DialerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The stored number is taken over before the field gets focus, so the page opens with the
    // current number, ready for typing.
    showStoredNumber();
    m_field->setFocus();
}

void DialerView::showStoredNumber()
{
    // Without a dialer bloc the field simply keeps what it holds.
    if (m_context.dialer)
        m_field->setNumber(m_context.dialer->state().number);
}

void DialerView::numberChanged(const QString &number)
{
    if (m_context.dialer)
        m_context.dialer->add(PhoneNumberChangedDialerEvent{number});
}

void DialerView::keyTapped(const QString &character)
{
    m_field->appendKey(character);
    // The tone event is added on every tap, whatever the call state; the digit is in the field
    // before that.
    if (m_context.voip)
        m_context.voip->add(SendDTMFVoipEvent{character});
}

void DialerView::renderControls()
{
    // Without a VoIP bloc there is no call to end, so the call layout is the fallback.
    m_controls->render(m_context.voip ? dialerControls(m_context.voip->state()) : DialerControls::call);
}

// The order matters: the number is checked, then the call is placed, then the screen is opened,
// and only then is the field emptied. Each early return leaves the typed number in place.
void DialerView::submit()
{
    if (!m_context.voip)
        return;
    // A copy, so it stays valid for placing the call and opening the screen whatever happens to
    // the field meanwhile.
    const QString number = m_field->text();
    if (dialerSubmit(number, m_context.voip->state(), m_context.voip->canPlaceCalls()) == DialerSubmit::fillNumber) {
        new SnackBarInfo(this, tr("Please fill phone number"));
        return;
    }
    // A refused call keeps the typed number and opens no screen.
    if (!m_context.placeCall(this, number))
        return;
    // On the main page the call gets its screen; inside the call screen it is already there.
    if (!m_context.canPop() && m_context.openCallView)
        m_context.openCallView(number);
    // Goes through changeTo(), so the number stored in the dialer bloc is emptied as well.
    m_field->clearNumber();
}

// The check sorts the number into missing, incomplete or usable, and only the last opens a chat.
// The number stays in the field in all three cases.
void DialerView::sendSms()
{
    const QString number = m_field->text();
    switch (dialerSms(number)) {
    case DialerSms::enterNumber:
        new SnackBarAlert(this, tr("Enter recipient's number"));
        return;
    case DialerSms::enterFullNumber:
        new SnackBarAlert(this, tr("Enter full recipient's number"));
        return;
    case DialerSms::openChat:
        if (m_context.openSmsChat)
            m_context.openSmsChat(SMSMessengerDialogChatArgs{number, QString()});
        return;
    }
}

void DialerView::hangUp()
{
    if (!m_context.voip)
        return;
    // The call is ended by its id. With no active call the press does nothing.
    if (const auto &active = m_context.voip->state().activeCall)
        m_context.voip->add(EndCallControlVoIPEvent(active->id));
}

} // namespace merrow
