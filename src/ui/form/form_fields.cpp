#include "ui/form/form_fields.h"

#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/ui_action.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace merrow {

namespace {
constexpr int labelRoom = 8;  // above the outline, for the floating label
constexpr int errorLine = 16; // below the outline, always reserved so an error moves nothing
constexpr int sidePadding = 12;
constexpr int iconSize = 24;
const QColor idleOutline = QColor::fromRgba(0x61000000);
const QColor hoverOutline = QColor::fromRgba(0xDE000000);
const QColor labelColor = QColor::fromRgba(0x99000000);
const QColor iconColor = QColor::fromRgba(0xFF1D221D);
} // namespace

OutlinedTextField::OutlinedTextField(Params params, QString leadingIcon, double fontSize, double lineHeight,
                                     QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_leadingIcon(std::move(leadingIcon)), m_fontSize(fontSize),
      m_lineHeight(lineHeight), m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setFrame(false);
    m_edit->setMaxLength(m_params.maxLength);
    m_edit->setFont(styles::roboto(m_fontSize));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: rgba(0,0,0,222); }"));
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        invokeAction("OutlinedTextField:onChanged", m_params.onChanged, text);
        update();
    });
    connect(m_edit, &QLineEdit::textChanged, this, [this] { update(); });
    connect(m_edit, &QLineEdit::returnPressed, this,
            [this] { invokeAction("OutlinedTextField:onFieldSubmitted", m_params.onFieldSubmitted); });
    refreshPlaceholder();
}

QString OutlinedTextField::text() const
{
    return m_edit->text();
}
void OutlinedTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

std::optional<QString> OutlinedTextField::shownError() const
{
    if (m_params.errorText)
        return m_params.errorText;
    return m_validationError;
}

void OutlinedTextField::setErrorText(std::optional<QString> errorText)
{
    if (errorText && errorText->isEmpty())
        errorText.reset();
    if (errorText == m_params.errorText)
        return;
    m_params.errorText = std::move(errorText);
    updateGeometry();
    update();
}

std::optional<QString> OutlinedTextField::validate()
{
    m_validationError.reset();
    invokeAction("OutlinedTextField:validator", [this] {
        if (m_params.validator)
            m_validationError = m_params.validator(m_edit->text());
    });
    if (m_validationError && m_validationError->isEmpty())
        m_validationError.reset();
    updateGeometry();
    update();
    return m_validationError;
}

void OutlinedTextField::setTrailing(QWidget *trailing)
{
    m_trailing = trailing;
    layoutChildren();
}

void OutlinedTextField::setFieldFontSize(double fontSize)
{
    m_fontSize = fontSize;
    m_edit->setFont(styles::roboto(m_fontSize));
    updateGeometry();
    layoutChildren();
    update();
}

int OutlinedTextField::boxHeight() const
{
    const double line = QFontMetricsF(styles::roboto(m_fontSize)).height() * std::max(1.0, m_lineHeight);
    return std::max(56, int(std::ceil(line + 24)));
}

QSize OutlinedTextField::sizeHint() const
{
    return QSize(280, labelRoom + boxHeight() + errorLine);
}

QSize OutlinedTextField::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

QRectF OutlinedTextField::outlineRect() const
{
    return QRectF(1, labelRoom, width() - 2, boxHeight());
}

bool OutlinedTextField::labelFloats() const
{
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

void OutlinedTextField::setLabelAndHint(QString labelText, QString hintText)
{
    m_params.labelText = std::move(labelText);
    m_params.hintText = std::move(hintText);
    refreshPlaceholder();
    update();
}

void OutlinedTextField::refreshPlaceholder()
{
    // The hint shows only while the label floats, so the two never overlap.
    m_edit->setPlaceholderText(m_edit->hasFocus() || m_params.labelText.isEmpty() ? m_params.hintText : QString());
}

void OutlinedTextField::layoutChildren()
{
    const QRectF box = outlineRect();
    int left = int(box.left()) + sidePadding;
    if (!m_leadingIcon.isEmpty())
        left += iconSize + sidePadding;
    int right = int(box.right()) - sidePadding;
    if (m_trailing) {
        const QSize size(40, 40);
        m_trailing->setGeometry(right - size.width() + 6, int(box.center().y() - size.height() / 2.0), size.width(),
                                size.height());
        right -= size.width();
    }
    const int editHeight = int(std::ceil(QFontMetricsF(m_edit->font()).height() * std::max(1.0, m_lineHeight))) + 4;
    m_edit->setGeometry(left, int(box.center().y() - editHeight / 2.0), std::max(10, right - left), editHeight);
}

void OutlinedTextField::resizeEvent(QResizeEvent *event)
{
    layoutChildren();
    QWidget::resizeEvent(event);
}

bool OutlinedTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshPlaceholder();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void OutlinedTextField::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void OutlinedTextField::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void OutlinedTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = outlineRect();
    const bool focused = m_edit->hasFocus();
    const std::optional<QString> error = shownError();
    QColor outline = idleOutline;
    QColor label = labelColor;
    if (error) {
        outline = palette::red;
        label = palette::red;
    } else if (focused) {
        outline = palette::green;
        label = palette::green;
    } else if (m_hovered) {
        outline = hoverOutline;
    }
    const double stroke = focused ? 2.0 : 1.0;

    // The floating label interrupts the top edge of the outline.
    const QFont smallFont = styles::roboto(12);
    const QFont bigFont = styles::roboto(m_fontSize);
    const bool floats = labelFloats() && !m_params.labelText.isEmpty();
    QPainterPath path;
    path.addRoundedRect(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 4, 4);
    if (floats) {
        const double labelWidth = QFontMetricsF(smallFont).horizontalAdvance(m_params.labelText) + 8;
        QPainterPath gap;
        gap.addRect(QRectF(box.left() + sidePadding - 4, box.top() - 4, labelWidth, 8));
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(gap.boundingRect().toAlignedRect())));
    }
    painter.setPen(QPen(outline, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setClipping(false);

    if (!m_leadingIcon.isEmpty()) {
        const QPixmap icon = renderPicture(AppIcons::icon(m_leadingIcon), QSize(iconSize, iconSize),
                                           error ? palette::red : iconColor, devicePixelRatioF());
        painter.drawPixmap(QPointF(box.left() + sidePadding, box.center().y() - iconSize / 2.0), icon);
    }

    if (!m_params.labelText.isEmpty()) {
        painter.setPen(label);
        if (floats) {
            painter.setFont(smallFont);
            const QFontMetricsF metrics(smallFont);
            painter.drawText(QPointF(box.left() + sidePadding, box.top() + metrics.ascent() / 2 - 1),
                             m_params.labelText);
        } else {
            painter.setFont(bigFont);
            const QRect editRect = m_edit->geometry();
            const QString shown =
                QFontMetrics(bigFont).elidedText(m_params.labelText, Qt::ElideRight, editRect.width());
            painter.drawText(editRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
    }

    if (error) {
        const QFont errorFont = styles::roboto(12);
        painter.setFont(errorFont);
        painter.setPen(palette::red);
        const QRectF errorRect(box.left() + sidePadding, box.bottom() + 2, box.width() - 2 * sidePadding,
                               errorLine - 2);
        painter.drawText(errorRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QFontMetrics(errorFont).elidedText(*error, Qt::ElideRight, int(errorRect.width())));
    }
}

LoginField::LoginField(Params params, QWidget *parent)
    : OutlinedTextField(std::move(params), QStringLiteral("person"), 16, 1.0, parent)
{
    setObjectName(QStringLiteral("LoginField"));
}

PasswordField::PasswordField(Params params, QWidget *parent)
    : OutlinedTextField(std::move(params), QStringLiteral("lock"), 16, 1.0, parent), m_toggle(new QToolButton(this))
{
    setObjectName(QStringLiteral("PasswordField"));
    m_toggle->setObjectName(QStringLiteral("visibilityToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setIconSize(QSize(24, 24));
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_toggle, &QToolButton::clicked, this, [this] { setObscured(!m_obscured); });
    setTrailing(m_toggle);
    setObscured(true);
}

void PasswordField::setObscured(bool obscured)
{
    m_obscured = obscured;
    lineEdit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_toggle->setIcon(tintedIcon(obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                 QColor::fromRgba(0x8A000000)));
}

STUNServerField::STUNServerField(QString initialValue, Params params, QWidget *parent)
    : OutlinedTextField(std::move(params), QString(), 12, 2.0, parent)
{
    setObjectName(QStringLiteral("STUNServerField"));
    lineEdit()->setText(initialValue);
    followWindowWidth(this, [this](double w) { setFieldFontSize(styles::getFontSizeMedium(w)); });
}

} // namespace merrow
