#include "ui/widgets/tr_label.h"

#include "core/translations.h"

#include <QEvent>

namespace merrow {

TrLabel::TrLabel(QString english, QWidget *parent) : QLabel(parent), m_english(std::move(english))
{
    setTextFormat(Qt::PlainText);
    setText(merrow::tr(m_english));
}

void TrLabel::setEnglish(QString english)
{
    m_english = std::move(english);
    setText(merrow::tr(m_english));
}

void TrLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setText(merrow::tr(m_english));
    QLabel::changeEvent(event);
}

} // namespace merrow
