#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace merrow {

class SimplePage;
class TrLabel;

// The frame of every settings page: the translated title with a back arrow that runs
// `returnButtonHandler`, over a scrolling column of sections, left-aligned.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(QString title, std::function<void()> returnButtonHandler, QWidget *parent = nullptr);
    // A page made to fill `view`.
    static SettingsPage *fill(QWidget *view, QString title, std::function<void()> returnButtonHandler);

    SimplePage *page() const { return m_page; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Adds a section under the ones before it.
    void addSection(QWidget *section);

private:
    SimplePage *m_page;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
};

// A section of a settings page, named `name`: its column has no margins.
QWidget *settingsSection(const QString &name);
QVBoxLayout *sectionColumn(QWidget *section);

// The two text styles of the settings pages, following the window's width.
enum class SettingsText { title, subTitle };
TrLabel *settingsLabel(const QString &english, SettingsText style, QWidget *parent);

// A dense check box whose English text is shown translated. `onToggled` hears the manager's
// clicks only, never setChecked().
class SettingsCheckBox : public QCheckBox {
    Q_OBJECT
public:
    SettingsCheckBox(QString english, std::function<void(bool)> onToggled, QWidget *parent = nullptr);
    // Shows `checked` without reporting it.
    void showChecked(bool checked);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_english;
};

// A drop-down list without an underline. `onChosen` hears the manager's choices only (also of the
// entry already selected), never select().
class SettingsChoiceList : public QComboBox {
    Q_OBJECT
public:
    // `entries` are shown as they are, or translated when `translate` is set.
    SettingsChoiceList(QStringList entries, bool translate, std::function<void(int index)> onChosen,
                       QWidget *parent = nullptr);
    // Selects entry `index`; -1 shows no selection.
    void select(int index);
    // The English entries; shown translated when the list was made so.
    void setEntries(QStringList entries);

protected:
    void changeEvent(QEvent *event) override;

private:
    void fill();

    QStringList m_entries;
    bool m_translate;
};

} // namespace merrow
