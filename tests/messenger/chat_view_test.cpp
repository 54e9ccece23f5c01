// The chat view both chat screens embed: the SMS counter, the day separators, links and the input
// bar's keys.
#include "models/messenger/chat_message.h"
#include "support/fake_system.h"
#include "views/messenger/lorvel_chat.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

const QString cyrillic = QStringLiteral("Ж");

struct SegmentCase {
    QString text;
    QString label;
};

} // namespace

TEST(SmsCounter, CountsSegmentsByAlphabet)
{
    const SegmentCase cases[] = {
        {QString(160, u'a'), "160/1 SMS"},
        {QString(161, u'a'), "161/2 SMS"},
        {QString(306, u'a'), "306/2 SMS"},
        {QString(307, u'a'), "307/3 SMS"},
        {QString(69, u'a') + cyrillic, "70/1 SMS"},
        {QString(70, u'a') + cyrillic, "71/2 SMS"},
        {QString(133, u'a') + cyrillic, "134/2 SMS"},
        {QString(134, u'a') + cyrillic, "135/3 SMS"},
        // Extension characters take two septets: 159 + 2 no longer fit one part.
        {QString(159, u'a') + u'{', "160/2 SMS"},
        {QString(81, u'['), "81/2 SMS"},
        {QString(80, u'a') + QStringLiteral("€"), "81/1 SMS"},
        // The apostrophe, ¡ and ¤ belong to the basic set.
        {QString(10, u'a') + u'\'', "11/1 SMS"},
        {QString(159, u'a') + QStringLiteral("¡"), "160/1 SMS"},
        {QString(159, u'a') + QStringLiteral("¤"), "160/1 SMS"},
        // An escaped pair is never split between two parts: 152 + "{" opens the second part.
        {QString(152, u'a') + u'{' + QString(10, u'a'), "163/2 SMS"},
        {QString(152, u'a') + u'{' + QString(152, u'a'), "305/3 SMS"},
        {QStringLiteral("Привет"), "6/1 SMS"},
    };
    for (const SegmentCase &c : cases) {
        SCOPED_TRACE(c.text.left(12).toStdString() + " x" + std::to_string(c.text.size()));
        EXPECT_EQ(smsCounterLabel(countSms(c.text)), c.label);
    }
    EXPECT_EQ(countSms(QString()).segments, 0);
}

TEST(ChatDates, SeparatorTextsAndTheWeekRule)
{
    const QTimeZone zone = QTimeZone::utc();
    const QDateTime now = utc(2026, 12, 17, 15, 0); // a Thursday
    EXPECT_EQ(chatSeparatorText(utc(2026, 12, 17, 9, 5), now, zone), "09:05");
    EXPECT_EQ(chatSeparatorText(utc(2026, 12, 14, 9, 5), now, zone), "Mon 09:05"); // same week
    EXPECT_EQ(chatSeparatorText(utc(2026, 12, 13, 9, 5), now, zone), "13 Dec 09:05"); // Sunday before
    EXPECT_EQ(chatSeparatorText(utc(2026, 11, 17, 9, 5), now, zone), "17 Nov 09:05");
    EXPECT_EQ(chatSeparatorText(utc(2025, 12, 17, 9, 5), now, zone), "17 Dec 2025, 09:05");
    EXPECT_EQ(chatWeekOfYear(QDate(2026, 1, 1)), 1); // a Thursday
    EXPECT_EQ(chatWeekOfYear(QDate(2026, 12, 14)), chatWeekOfYear(QDate(2026, 12, 20)));
    EXPECT_NE(chatWeekOfYear(QDate(2026, 12, 13)), chatWeekOfYear(QDate(2026, 12, 14)));
}

TEST(ChatDates, TimesAreReadAsUtcAndShownInTheLocalZone)
{
    const QDateTime at = messengerTime(QStringLiteral("2026-12-17 10:00:00.000000"));
    ASSERT_TRUE(at.isValid());
    EXPECT_EQ(chatTimeText(at, QTimeZone(2 * 3600)), "12:00");
    EXPECT_EQ(chatTimeText(at, QTimeZone(-5 * 3600)), "05:00");
    EXPECT_EQ(chatTimeText(messengerTime(QStringLiteral("2026-12-17 10:00:00")), QTimeZone(2 * 3600)), "12:00");
    EXPECT_FALSE(messengerTime(QStringLiteral("yesterday")).isValid());
    EXPECT_FALSE(messengerTime(QString(10'000, u'1')).isValid());
    // A day is a day of the local zone: 23:30 and 00:30 UTC are one day at UTC-5, two at UTC.
    EXPECT_FALSE(chatStartsNewDay(utc(2026, 12, 17, 0, 30), utc(2026, 12, 16, 23, 30), QTimeZone(-5 * 3600)));
    EXPECT_TRUE(chatStartsNewDay(utc(2026, 12, 17, 0, 30), utc(2026, 12, 16, 23, 30), QTimeZone::utc()));
}

TEST(ChatLinks, WebAddressesBecomeLinksAndMarkupStaysText)
{
    EXPECT_EQ(chatMessageHtml(QStringLiteral("see example.com/a?b=1 now")),
              "see <a href=\"example.com/a?b=1\">example.com/a?b=1</a> now");
    EXPECT_EQ(chatLinkTarget(QStringLiteral("example.com/a")), "http://example.com/a");
    EXPECT_EQ(chatLinkTarget(QStringLiteral("https://example.com")), "https://example.com");
    EXPECT_EQ(chatMessageHtml(QStringLiteral("<b>bold</b> & <img src=x onerror=y>\nline")),
              "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x onerror=y&gt;<br>line");
    // An address with markup around it: the markup is escaped inside the link as well.
    const QString html = chatMessageHtml(QStringLiteral("<a href=\"javascript:x\">shop.example.org</a>"));
    EXPECT_FALSE(html.contains(QStringLiteral("<a href=\"javascript")));
    EXPECT_FALSE(html.contains(QStringLiteral("\"javascript")));
}

namespace {

class ChatViewTest : public ::testing::Test {
protected:
    ChatViewTest()
    {
        LorvelChat::Options options;
        options.hint = QStringLiteral("Write message ...");
        options.countSmsSegments = true;
        options.zone = QTimeZone::utc();
        options.launcher = &launcher;
        options.onSend = [this](const ChatMessage &message) { sent.push_back(message); };
        chat = std::make_unique<LorvelChat>(manager, std::move(options));
        chat->resize(400, 600);
        chat->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chat.get()));
    }

    ChatUser manager{QStringLiteral("vesk-1"), QStringLiteral("Manager")};
    ChatUser client{QStringLiteral("dialog-1"), QStringLiteral("Olena")};
    RecordingUrlLauncher launcher;
    std::vector<ChatMessage> sent;
    std::unique_ptr<LorvelChat> chat;
};

} // namespace

TEST_F(ChatViewTest, RunsOfOneAuthorShareNameAvatarAndJoinedCorners)
{
    // Newest first: the manager's answer, then two client messages of one day, then one of the day before.
    chat->setMessages({
        {manager, utc(2026, 12, 17, 10, 5), QStringLiteral("Hello Olena")},
        {client, utc(2026, 12, 17, 10, 1), QStringLiteral("Second")},
        {client, utc(2026, 12, 17, 10, 0), QStringLiteral("First")},
        {client, utc(2026, 12, 16, 18, 0), QStringLiteral("Yesterday")},
    });
    ChatMessagesModel &model = chat->model();
    ASSERT_EQ(model.rowCount(), 4);
    const auto &yesterday = model.displayRow(0);
    const auto &first = model.displayRow(1);
    const auto &second = model.displayRow(2);
    const auto &answer = model.displayRow(3);
    EXPECT_FALSE(yesterday.separator.isEmpty());
    EXPECT_FALSE(first.separator.isEmpty());
    EXPECT_TRUE(second.separator.isEmpty());
    EXPECT_TRUE(answer.separator.isEmpty());
    // The separator between the days breaks the run: "Yesterday" keeps its avatar, "First" its name.
    EXPECT_TRUE(yesterday.showAvatar);
    EXPECT_TRUE(first.showName);
    EXPECT_FALSE(first.showAvatar);
    EXPECT_FALSE(first.joinsAbove);
    EXPECT_TRUE(first.joinsBelow);
    EXPECT_FALSE(second.showName);
    EXPECT_TRUE(second.showAvatar);
    EXPECT_TRUE(second.joinsAbove);
    EXPECT_FALSE(second.joinsBelow);
    EXPECT_TRUE(answer.own);
    EXPECT_FALSE(answer.showName);
    EXPECT_TRUE(answer.showAvatar);
}

TEST_F(ChatViewTest, ALinkWithoutSchemeOpensOverHttpAndOnlyWebLinksOpen)
{
    chat->setMessages({{client, utc(2026, 12, 17, 10, 0), QStringLiteral("example.com")}});
    QTest::qWait(0);
    QListView *list = chat->list();
    const QModelIndex index = chat->model().index(0);
    const QRect rect = list->visualRect(index);
    // Find a point over the link text inside the row.
    QPoint over;
    for (int y = rect.top(); y <= rect.bottom() && over.isNull(); y += 2)
        for (int x = rect.left(); x <= rect.right() && over.isNull(); x += 2)
            if (!chat->linkAt(QPoint(x, y)).isEmpty())
                over = QPoint(x, y);
    ASSERT_FALSE(over.isNull());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, over);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].toString(), "http://example.com");
}

TEST_F(ChatViewTest, EnterSendsShiftEnterBreaksTheLineAndTheLabelCounts)
{
    ChatInputField *input = chat->input();
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(sent.empty()); // nothing to send
    EXPECT_FALSE(chat->label()->isVisible());

    QTest::keyClicks(input, QStringLiteral("Hi"));
    EXPECT_TRUE(chat->label()->isVisible());
    EXPECT_EQ(chat->label()->text(), "2/1 SMS");
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("there"));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(chat->text(), "Hi\nthere");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "Hi\nthere");
    EXPECT_EQ(sent[0].user, manager);
    // The view keeps the text until the screen takes it.
    EXPECT_EQ(chat->text(), "Hi\nthere");
    QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sent.size(), 2u);

    // The field grows with its lines up to eleven.
    const int oneLine = ChatInputField().sizeHint().height();
    chat->setText(QString(20, u'\n'));
    QTest::qWait(0);
    EXPECT_GT(input->sizeHint().height(), oneLine * 5);
    chat->setText(QString(40, u'\n'));
    const int capped = input->sizeHint().height();
    chat->setText(QString(60, u'\n'));
    EXPECT_EQ(input->sizeHint().height(), capped);
}

TEST_F(ChatViewTest, TheScrollButtonShowsFarFromTheNewestMessage)
{
    std::vector<ChatMessage> many;
    for (int i = 0; i < 200; ++i)
        many.push_back({i % 2 ? manager : client, utc(2026, 12, 17, 10, 0).addSecs(-60 * i),
                        QStringLiteral("message %1").arg(i)});
    chat->setMessages(std::move(many));
    QTest::qWait(0);
    QScrollBar *bar = chat->list()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(chat->scrollDownButton()->isVisible());
    bar->setValue(bar->maximum() - 150);
    EXPECT_FALSE(chat->scrollDownButton()->isVisible());
    bar->setValue(bar->maximum() - 250);
    EXPECT_TRUE(chat->scrollDownButton()->isVisible());
}

TEST(SmsCounterOff, TheLabelStaysEmptyWithoutTheCounter)
{
    LorvelChat chat(ChatUser{QStringLiteral("m"), QStringLiteral("Manager")},
                    LorvelChat::Options{.hint = QStringLiteral("Write message ...")});
    chat.show();
    QTest::keyClicks(chat.input(), QStringLiteral("Hello"));
    EXPECT_FALSE(chat.label()->isVisible());
    EXPECT_EQ(chat.input()->placeholderText(), "Write message ...");
}
