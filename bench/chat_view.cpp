// The chat view with a long chat and the SMS counter. Figures:
// - a chat of 5,000 messages: the time from the dialog's data to the first paint of the list (goal:
//   under 100 ms), the memory it takes, and a scroll through the whole chat (rows are painted as
//   they come into view, not made once each);
// - the SMS segment counter at 1,600 characters: counting alone, and one keystroke in the input
//   (goal: under 1 ms per keystroke).

#include "bench_memory.h"
#include "models/messenger/chat_message.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "views/messenger/lorvel_chat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace merrow;

namespace {

// Times the chat widget in two ways and the SMS counter by itself. The long chat built here goes
// through chatViewMessages into a fresh LorvelChat in each iteration, and an event filter on the
// list's viewport tells the loop when to stop the clock. Both widget benchmarks report times they
// measure themselves, so window setup stays out of the result. They need the QApplication that
// main creates before it runs them.
MessengerDialogChat longChat(int count)
{
    MessengerDialogChat chat;
    chat.id = QStringLiteral("7103");
    chat.client = QStringLiteral("Olena Koval");
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc());
    chat.messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        MessengerDialogChatMessage message;
        message.id = QString::number(i);
        message.text = i % 7 == 0 ? QStringLiteral("See example.com/orders/%1 for the details of the order.").arg(i)
                                  : QStringLiteral("Message %1: is the blue chair still in stock?").arg(i);
        // Messages lie ten minutes apart, so 5,000 of them run from 1 January 08:00 to 5 February
        // 01:10 and the list spans many days.
        message.timestamp.date = start.addSecs(i * 600LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // The sides change after every three messages: 0 to 2 come from the client, 3 to 5 from
        // the manager, 6 to 8 from the client again.
        message.direction = (i / 3) % 2 ? MessengerDialogChatMessageDirection::fromManager
                                        : MessengerDialogChatMessageDirection::fromClient;
        chat.messages.push_back(std::move(message));
    }
    return chat;
}

// Notes the first paint of the list.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // False passes the event on; true would swallow the paint and leave the viewport blank.
        return false;
    }
};

void BM_LongChatToFirstPaint(benchmark::State &state)
{
    const MessengerDialogChat dialog = longChat(5000);
    const ChatUser manager{QStringLiteral("vesk-101"), QStringLiteral("Manager")};
    const ChatUser client{dialog.id, dialog.client};
    for (auto _ : state) {
        const long before = residentKb();
        LorvelChat chat(manager, LorvelChat::Options{.hint = QStringLiteral("Write message ...")});
        chat.resize(400, 650);
        chat.show();
        if (!QTest::qWaitForWindowExposed(&chat))
            state.SkipWithError("no window");
        FirstPaint paint;
        // Item views draw on their viewport, so a filter on the list itself would miss the rows
        // being painted.
        chat.list()->viewport()->installEventFilter(&paint);
        QElapsedTimer timer;
        timer.start();
        chat.setMessages(chatViewMessages(&dialog, {}, manager, client));
        while (!paint.painted && timer.elapsed() < 10'000)
            QCoreApplication::processEvents();
        const double firstPaintMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // The library expects seconds: 85 ms is passed as 0.085.
        state.SetIterationTime(firstPaintMs / 1e3);
        state.counters["first_paint_ms"] = firstPaintMs;
        state.counters["memory_kb"] = static_cast<double>(residentKb() - before);

        // A scroll from the newest message to the oldest, one viewport at a time.
        QScrollBar *bar = chat.list()->verticalScrollBar();
        // With a maximum of 60,000 and a page step of 600 this gives 100 pages. Both lower bounds
        // of 1 keep the divisions from dividing by zero when the chat fits one viewport.
        const int pages = std::max(1, bar->maximum() / std::max(1, bar->pageStep()));
        QElapsedTimer scroll;
        scroll.start();
        for (int value = bar->maximum(); value > 0; value -= bar->pageStep()) {
            bar->setValue(value);
            // repaint() draws before it returns, so each page's painting falls inside the scroll
            // time; update() would only queue it.
            chat.list()->viewport()->repaint();
        }
        state.counters["scroll_ms_per_page"] = static_cast<double>(scroll.nsecsElapsed()) / 1e6 / pages;
        state.counters["pages"] = pages;
    }
}
BENCHMARK(BM_LongChatToFirstPaint)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SmsCountAt1600(benchmark::State &state)
{
    // Both texts have 1,600 characters. In the GSM 7-bit alphabet '{' takes two units, which makes
    // the first text 1,601 units long, while 'Ж' is not in that alphabet and calls for 16-bit
    // characters.
    const QString text = state.range(0) ? QString(1600, u'Ж') : QString(1599, u'a') + u'{';
    for (auto _ : state)
        benchmark::DoNotOptimize(countSms(text));
}
BENCHMARK(BM_SmsCountAt1600)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeAt1600(benchmark::State &state)
{
    LorvelChat chat(ChatUser{QStringLiteral("m"), QStringLiteral("Manager")},
                    LorvelChat::Options{.hint = QStringLiteral("Write message ..."), .countSmsSegments = true});
    chat.resize(400, 650);
    chat.show();
    if (!QTest::qWaitForWindowExposed(&chat))
        state.SkipWithError("no window");
    chat.setText(QString(1600, u'a'));
    chat.input()->setFocus();
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        QTest::keyClick(chat.input(), Qt::Key_B);
        QTest::keyClick(chat.input(), Qt::Key_Backspace);
        // The backspace restores the 1,600 characters for the next iteration. Dividing by 2e9
        // turns nanoseconds into seconds and halves them for the two keys: 1,200,000 ns becomes
        // 0.0006 s.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 2e9);
    }
    state.counters["label_chars"] = static_cast<double>(chat.label()->text().size());
}
BENCHMARK(BM_KeystrokeAt1600)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The QApplication constructor picks the platform plugin, so this must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
