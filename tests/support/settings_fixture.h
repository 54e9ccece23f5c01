#pragma once

#include "support/core_page_fixture.h"

#include "app/settings_routes.h"

#include "bloc/settings/application_settings_bloc.h"
#include "bloc/settings/call_history_settings_bloc.h"
#include "bloc/settings/notifications_and_sounds_settings_bloc.h"
#include "bloc/settings/tessarin_settings_bloc.h"
#include "bloc/settings/voip_settings_bloc.h"
#include "repositories/ringtone_files.h"
#include "ui/notifications/snack_bar.h"
#include "views/settings/settings_view.h"

#include <QTemporaryDir>
#include <QTest>

namespace merrow::test {

// The settings hub over the main page of a settled session, in the page's window: pages pushed
// over it cover the window as the navigator's would, and go when popped. Ringtone copies go to a
// temporary folder; the file dialog answers with `picked`.
class SettingsFixture : public CorePageFixture {
protected:
    ~SettingsFixture() override
    {
        for (QWidget *w : stack)
            delete w;
        stack.clear();
    }

    void openHub()
    {
        ASSERT_TRUE(startAndSettle());
        showPage(CorePageLinks{.launcher = launcher, .time = timers.source()});
        ASSERT_TRUE(ringtones.isValid());
        GeneralPlayer::Folders folders{ringtones.path(), QStringLiteral(MERROW_SOURCE_DIR "/assets/audio")};
        SettingsView::Params params{
            .buildName = QStringLiteral("linux merrow-desk 1.2.3 main 0123456"),
            .core = coreBloc,
            .voip = voipBloc,
            .controllers =
                settingsControllers(services.get<SettingsRepository>(), &windowRepository, folders, timers.source()),
            .exampleStunServer = QStringLiteral("stun.public.test:19302"),
            .defaultStunServers = {QStringLiteral("stun.public.test:19302"), QStringLiteral("stun.service.test:3478")},
            .pickRingtone = [this](QWidget *) { return picked; },
            .pushPage = [this](QWidget *w, const QString &name) { push(w, name); },
            .popPage = [this] { pop(); },
        };
        hub = new SettingsView(std::move(params));
        push(hub, SettingsView::routeName());
    }

    void push(QWidget *w, const QString &name)
    {
        w->setParent(host.get());
        w->setGeometry(host->rect());
        w->show();
        w->raise();
        stack.push_back(w);
        names << name;
    }
    void pop()
    {
        ++popped;
        if (stack.empty())
            return;
        stack.back()->deleteLater();
        stack.pop_back();
        names.removeLast();
    }
    // Opens row `index` of the hub and returns the page pushed.
    template <class Page>
    Page *openRow(int index)
    {
        QTest::mouseClick(hub->rows().at(index), Qt::LeftButton, {}, QPoint(4, 4));
        settlePage();
        return qobject_cast<Page *>(stack.back());
    }
    Settings stored() { return services.get<SettingsRepository>().getSettings(); }
    void store(const std::function<void(Settings &)> &change)
    {
        Settings s = stored();
        change(s);
        services.get<SettingsRepository>().setSettings(s);
    }
    std::size_t uploads() { return demo.api().requestsFor(QStringLiteral("saveSettings")).size(); }
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(host.get())->current();
        return bar ? bar->text() : QString();
    }
    // Lets a page's back arrow run to its upload's snack bar.
    void settleUpload()
    {
        settlePage();
        waitUntil([this] { return coreBloc->runningHandlers() == 0 && !snackText().isEmpty(); });
        settlePage();
    }

    QTemporaryDir ringtones;
    std::optional<QString> picked;
    SettingsView *hub = nullptr;
    std::vector<QWidget *> stack;
    QStringList names;
    int popped = 0;
};

} // namespace merrow::test
