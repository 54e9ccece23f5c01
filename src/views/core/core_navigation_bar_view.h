#pragma once

#include "bloc/core/core_bloc.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace merrow {

// One item of the navigation bar: the page's 28 x 28 picture (its active picture when current)
// and, for a count above 0, a red badge with the number on the picture's bottom right corner.
class CoreNavigationBarItem : public QAbstractButton {
    Q_OBJECT
public:
    CoreNavigationBarItem(int index, QWidget *parent = nullptr);
    int index() const { return m_index; }
    int badge() const { return m_badge; }
    bool isCurrent() const { return m_current; }
    void setBadge(int count);
    void setCurrent(bool current);
    // The badge's text, empty when none is drawn.
    QString badgeText() const;
    QSize sizeHint() const override;
    static constexpr int iconSize = 28;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_index;
    int m_badge = 0;
    bool m_current = false;
};

// The bottom bar of the main page: the five pages with their badges; a tap sends
// NavigatePageCoreEvent with the page's index, also for the current page.
class CoreNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit CoreNavigationBar(CoreBloc &core, QWidget *parent = nullptr);
    CoreNavigationBarItem *item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render(const CoreState &state);
    std::vector<CoreNavigationBarItem *> m_items;
    std::optional<CoreState> m_shown;
};

// The area of the current page. The page of an index is made by `makePage` when it is shown and
// goes when another page is shown, with its controller (what must outlive a page switch lives in
// the main page's controllers); an index it gives no page for (or all of them, without it) shows
// the "coming soon" placeholder.
class CoreNavigationFragment : public QStackedWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(int index, QWidget *parent)>;
    explicit CoreNavigationFragment(CoreBloc &core, PageFactory makePage = {}, QWidget *parent = nullptr);
    // The page of `index` while it is shown; an empty stand-in otherwise.
    QWidget *page(int index) const { return widget(index); }

private:
    void show(int index);
    PageFactory m_makePage;
    int m_shown = -1;
};

} // namespace merrow
