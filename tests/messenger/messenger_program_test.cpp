// The messenger through the program's own widgets: its real root signed in against the demo
// environment (the demo service and its Kamailio in processes of their own), the messenger page,
// a chat and the SMS chat as the manager uses them.

#include "app/qel_app.h"
#include "support/demo_program_test.h"
#include "support/fake_demo_service.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/core/core_navigation_bar_view.h"
#include "views/core/core_page.h"
#include "views/dialer/dialer_view.h"
#include "views/messenger/messenger_dialog_chat_view.h"
#include "views/messenger/messenger_view.h"
#include "views/messenger/sms_messenger_dialog_chat_view.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>


using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class MessengerProgram : public DemoProgramTest {
protected:
    MessengerProgram() : DemoProgramTest(/*needsSound=*/false) {}

    // The service's admin call: the client of `dialogId` writes `text`.
    bool clientWrites(const QString &dialogId, const QString &text)
    {
        const QJsonObject message{{QStringLiteral("dialogId"), dialogId}, {QStringLiteral("text"), text}};
        return program.adminPost(FakeDemoService::clientMessagePath,
                                 QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
    void type(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
};

} // namespace

TEST_F(MessengerProgram, ADialogIsTakenAnsweredHearsTheClientAtOnceAndIsClosed)
{
    QTest::mouseClick(program.corePage()->navigationBar()->item(0), Qt::LeftButton);
    MessengerView *page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page = program.corePage()->findChild<MessengerView *>();
        return page && page->isVisible() && page->rows().size() == 3;
    }));
    EXPECT_EQ(page->countLabel()->text(), "New requests: 2");

    // "Take a dialog" opens the chat of the dialog taken from the queue.
    QTest::mouseClick(page->takeButton(), Qt::LeftButton);
    MessengerDialogChatView *chat = nullptr;
    ASSERT_TRUE(waitFor([&] {
        chat = top<MessengerDialogChatView>();
        return chat && chat->frame()->body() == ChatScreenFrame::Body::chat;
    }));
    EXPECT_EQ(chat->frame()->title()->text(), "Ivan Petrenko");
    EXPECT_EQ(program.corePage()->core().openedDialogId(), "7106");

    // The answer goes out and comes back from the service; the typed text goes once it is taken.
    type(chat->frame()->chat()->input(), QStringLiteral("Yes, you can. Which address?"));
    QTest::keyClick(chat->frame()->chat()->input(), Qt::Key_Return);
    auto lastText = [&] {
        const auto *loaded = std::get_if<MessengerDialogChatLoadedState>(&chat->bloc().state());
        return loaded && !loaded->dialog.messages.empty() ? loaded->dialog.messages.back().text : QString();
    };
    ASSERT_TRUE(waitFor([&] { return lastText() == "Yes, you can. Which address?"; }));
    ASSERT_TRUE(waitFor([&] { return chat->frame()->chat()->text().isEmpty(); }));

    // The client's reply is pushed on the messenger channel and shows at once.
    ASSERT_TRUE(clientWrites(QStringLiteral("7106"), QStringLiteral("Shevchenka street 5")));
    ASSERT_TRUE(waitFor([&] { return lastText() == "Shevchenka street 5"; }));
    ASSERT_TRUE(waitFor([&] { return chat->frame()->chat()->model().rowCount() == 3; }));

    // Closing, confirmed, takes the manager back to the list, which no longer holds the dialog.
    QTest::mouseClick(chat->frame()->closeButton(), Qt::LeftButton);
    ChatCloseDialog *confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = chat->findChild<ChatCloseDialog *>()) != nullptr; }));
    QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<CorePage>() != nullptr; }));
    ASSERT_TRUE(waitFor([&] {
        const auto *loaded = std::get_if<MessengerLoadedState>(&page->bloc().state());
        return loaded && loaded->count == 1 && page->rows().size() == 3;
    }));
    EXPECT_EQ(program.corePage()->core().openedDialogId(), "");
}

TEST_F(MessengerProgram, AnSmsChatStartedFromTheDialerSendsFromTheChosenNumber)
{
    auto *dialer = program.corePage()->findChild<DialerView *>();
    ASSERT_NE(dialer, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialer->isVisible(); }));
    type(dialer->field(), QStringLiteral("+380931112244"));
    QTest::mouseClick(dialer->controls()->smsButton(), Qt::LeftButton);
    SMSMessengerDialogChatView *sms = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sms = top<SMSMessengerDialogChatView>();
        return sms && sms->frame()->body() == ChatScreenFrame::Body::chat;
    }));
    EXPECT_FALSE(sms->frame()->closeButton()->isVisible()); // no dialog yet

    // Two numbers in the project: Enter asks which one sends.
    LorvelChat *chat = sms->frame()->chat();
    type(chat->input(), QStringLiteral("Your order is ready"));
    EXPECT_EQ(chat->label()->text(), "19/1 SMS");
    QTest::keyClick(chat->input(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return sms->senderSheet() != nullptr; }));
    const QList<QPushButton *> senders = sms->senderSheet()->findChildren<QPushButton *>(QStringLiteral("sender"));
    ASSERT_EQ(senders.size(), 2);
    QTest::mouseClick(senders[1], Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] {
        const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&sms->bloc().state());
        return loaded && loaded->dialog && sms->frame()->body() == ChatScreenFrame::Body::chat;
    }));
    const auto &loaded = std::get<SMSMessengerDialogChatLoadedState>(sms->bloc().state());
    EXPECT_EQ(loaded.dialog->smsNumber, senders[1]->property("number").toString());
    EXPECT_EQ(loaded.dialog->messages.back().text, "Your order is ready");
    EXPECT_TRUE(chat->text().isEmpty());
    EXPECT_TRUE(sms->frame()->closeButton()->isVisible());
}
