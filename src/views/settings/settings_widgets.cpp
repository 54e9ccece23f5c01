/*
 * Supplies the shared parts of the settings pages: the scrolling frame, its sections and labels,
 * and a check box and a drop-down list that can be set from code without reporting back. User
 * input leaves a control through the callback given to its constructor, and state comes in through
 * showChecked() or select(), so showing a state does not start another update. The controls keep
 * their source texts so they can translate them again when the language changes.
 */
#include "views/settings/settings_widgets.h"

#include "core/translations.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/tr_label.h"

#include <QEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace merrow {

SettingsPage::SettingsPage(QString title, std::function<void()> returnButtonHandler, QWidget *parent) : QWidget(parent)
{
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 12, 16, 16);
    m_column->setSpacing(16);
    // This stretch has to remain the column's last item: it pushes the sections to the top, and
    // addSection() counts on it being there.
    m_column->addStretch();
    m_scroll->setWidget(content);

    m_page = new SimplePage(m_scroll, std::move(title), std::move(returnButtonHandler), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

// The page becomes a child of `view` and fills a layout installed here, so `view` must not have a
// layout yet.
SettingsPage *SettingsPage::fill(QWidget *view, QString title, std::function<void()> returnButtonHandler)
{
    auto *page = new SettingsPage(std::move(title), std::move(returnButtonHandler), view);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    return page;
}

QWidget *settingsSection(const QString &name)
{
    auto *section = new QWidget;
    section->setObjectName(name);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    return section;
}

// The cast is unchecked and holds for widgets made by settingsSection(), which installs a
// QVBoxLayout.
QVBoxLayout *sectionColumn(QWidget *section)
{
    return static_cast<QVBoxLayout *>(section->layout());
}

// Inserts just before the closing stretch. The first section finds a count of 1 and goes to index
// 0, the second finds 2 and goes to index 1, so sections keep the order of the calls.
void SettingsPage::addSection(QWidget *section)
{
    m_column->insertWidget(m_column->count() - 1, section);
}

TrLabel *settingsLabel(const QString &english, SettingsText style, QWidget *parent)
{
    auto *label = new TrLabel(english, parent);
    label->setWordWrap(true);
    followWindowWidth(label, [label, style](double w) {
        (style == SettingsText::title ? styles::getTextStyleForSettingsTitle(w)
                                      : styles::getTextStyleForSettingsSubTitle(w))
            .apply(label);
    });
    return label;
}

SettingsCheckBox::SettingsCheckBox(QString english, std::function<void(bool)> onToggled, QWidget *parent)
    : QCheckBox(parent), m_english(std::move(english))
{
    setText(merrow::tr(m_english));
    // Qt emits clicked for user actions but not for setChecked(), whereas toggled would fire for
    // both.
    connect(this, &QCheckBox::clicked, this, [onToggled = std::move(onToggled)](bool checked) {
        if (onToggled)
            onToggled(checked);
    });
    followWindowWidth(this, [this](double w) { styles::getTextStyleForSettingsSubTitle(w).apply(this); });
}

void SettingsCheckBox::showChecked(bool checked)
{
    // Blocking the signals also keeps toggled from reaching other listeners while the state is
    // shown.
    const QSignalBlocker blocker(this);
    setChecked(checked);
}

void SettingsCheckBox::changeEvent(QEvent *event)
{
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setText(merrow::tr(m_english));
}

SettingsChoiceList::SettingsChoiceList(QStringList entries, bool translate, std::function<void(int)> onChosen,
                                       QWidget *parent)
    : QComboBox(parent), m_entries(std::move(entries)), m_translate(translate)
{
    setFrame(false);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fill();
    // Activated is emitted for a user's choice, even of the current entry, and not when code
    // changes the index.
    connect(this, &QComboBox::activated, this, [onChosen = std::move(onChosen)](int index) {
        if (onChosen && index >= 0)
            onChosen(index);
    });
    followWindowWidth(this, [this](double w) { styles::getTextStyleForSettingsSubTitle(w).apply(this); });
}

// Rebuilds the items from the stored entries and keeps the selection by position, not by text. The
// index is read first because clear() resets it. With entry 2 selected and only two entries left,
// 2 is not below the count and the list ends with no selection.
void SettingsChoiceList::fill()
{
    const QSignalBlocker blocker(this);
    const int selected = currentIndex();
    clear();
    for (const QString &entry : m_entries)
        addItem(m_translate ? merrow::tr(entry) : entry);
    setCurrentIndex(selected < count() ? selected : -1);
}

void SettingsChoiceList::select(int index)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void SettingsChoiceList::setEntries(QStringList entries)
{
    // Equal entries leave the items alone, so repeated states cause no rebuild.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    fill();
}

void SettingsChoiceList::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    // Untranslated entries read the same in any language, so only translated lists are filled
    // again.
    if (event->type() == QEvent::LanguageChange && m_translate)
        fill();
}

} // namespace merrow
