#pragma once

#include "support/core_fixture.h"

#include "support/fake_system.h"
#include "ui/notifications/snack_bar.h"
#include "views/core/core_page.h"

#include <QVBoxLayout>

#include <memory>

namespace merrow::test {

// The main page over the fixture's settled controllers, in a 400 x 710 window with its snack-bar
// host; each test gives the page's links (the fixture's launcher and time among them).
class CorePageFixture : public CoreFixture {
protected:
    ~CorePageFixture() override { host.reset(); }

    void showPage(CorePageLinks links)
    {
        host = std::make_unique<QWidget>();
        SnackBarHost::install(host.get(), timers);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        coreBloc = core.get();
        voipBloc = voip.get();
        page = new CorePage(std::move(voip), std::move(core), std::move(links));
        layout->addWidget(page);
        host->resize(400, 710);
        host->show();
        settlePage();
    }
    // Lets the page's controllers handle what is queued.
    void settlePage()
    {
        using namespace std::chrono_literals;
        for (int round = 0; round < 3; ++round) {
            advance(0ms);
            waitUntil([this] { return coreBloc->runningHandlers() == 0; });
        }
        advance(0ms);
    }

    RecordingUrlLauncher launcher;
    std::unique_ptr<QWidget> host;
    CorePage *page = nullptr;
    CoreBloc *coreBloc = nullptr;
    VoIPBloc *voipBloc = nullptr;
};

} // namespace merrow::test
