#pragma once

// The widgets the call screen is made of, besides its controls: the caller box and the panel of the
// caller information, with the labels they use.

#include "bloc/call/call_screen_rules.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace merrow {

class SvgPicture;

// The screen's text and icon colour.
inline const QColor kCallViewInk = Qt::white;

// A plain-text label centred in its space; `wrap`: long text wraps anywhere.
QLabel *callViewLabel(QWidget *parent, const char *name, bool wrap = true);

// Text on at most `maxLines` lines, breaking anywhere, the last line cut with an ellipsis.
class ElidedLines : public QWidget {
public:
    ElidedLines(int maxLines, QWidget *parent);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return static_cast<int>(lines(width).size()) * lineHeight(); }
    QSize sizeHint() const override { return QSize(100, heightForWidth(width() > 0 ? width() : 100)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 100)); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int lineHeight() const { return fontMetrics().lineSpacing(); }
    QStringList lines(int width) const;

    QString m_text;
    int m_maxLines;
};

// The rounded box of the line the call came in on, in the status's colour.
class CallerBox : public QWidget {
public:
    explicit CallerBox(QWidget *parent);
    void show(const CallScreenModel &model);

    ElidedLines *line = nullptr;
    QLabel *from = nullptr;
    QLabel *to = nullptr;
    SvgPicture *icon = nullptr;
    QColor color;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The white panel of the caller information, rounded at the top.
class CallInfoPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace merrow
