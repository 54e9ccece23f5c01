#pragma once

#include <QLabel>

namespace merrow {

// A plain-text label showing the translation of an English text (or translation key), translated
// again when the language changes.
class TrLabel : public QLabel {
    Q_OBJECT
public:
    explicit TrLabel(QString english, QWidget *parent = nullptr);
    QString english() const { return m_english; }
    void setEnglish(QString english);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_english;
};

} // namespace merrow
