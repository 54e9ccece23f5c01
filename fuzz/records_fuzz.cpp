// libFuzzer target for the readers of the records the service sends and the store keeps (build/fuzz,
// scripts/fuzz): one JSON text read as each record. A record that reads must write out and read
// back the same, and bad input must end in our own read errors, never in the JSON library's.
#include "core/app_version.h"
#include "core/json_read.h"
#include "fuzz_support.h"
#include "models/account.h"
#include "models/call_history/call_history.h"
#include "models/caller_info/crm_call_data.h"
#include "models/caller_info/tessar_info.h"
#include "models/client_on_site.h"
#include "models/contact_book/client.h"
#include "models/contact_book/department.h"
#include "models/contact_book/employee.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/messenger_dialog_chat_message.h"
#include "models/messenger/messenger_wss_dialog_chat.h"
#include "models/mini_crm_access.h"
#include "models/settings/audio_device.h"
#include "models/settings/settings.h"
#include "models/user.h"

#include <optional>

using namespace merrow;

namespace {

template <class Record, class... Context>
std::optional<Record> read(const Json &json, const Context &...context)
{
    try {
        return Record::fromJson(json, context...);
    } catch (const Json::exception &) {
        __builtin_trap(); // a reader used a value without checking its type
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template <class Record>
void readAndWriteBack(const Json &json)
{
    std::optional<Record> record = read<Record>(json);
    if (!record)
        return;
    std::optional<Record> again = read<Record>(record->toJson());
    if (!again)
        __builtin_trap();
    if constexpr (std::is_base_of_v<Account, Record>)
        record->settings = again->settings = nullptr; // read from sign-in replies only, never written
    if (!(*again == *record))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    // A settings document as a sign-in reply carries it.
    try {
        (void)Settings::fromBase64(QString::fromLatin1(input));
    } catch (const Json::exception &) {
        __builtin_trap();
    } catch (const std::exception &) {}

    Json json;
    try {
        json = parseJsonText(input);
    } catch (const JsonTextError &) {
        return 0;
    }
    readAndWriteBack<Account>(json);
    readAndWriteBack<Department>(json);
    readAndWriteBack<User>(json);
    readAndWriteBack<MiniCrmAccess>(json);
    readAndWriteBack<Settings>(json);
    readAndWriteBack<AudioDevice>(json);
    readAndWriteBack<AppInfo>(json);
    // Records read only (never written back).
    (void)read<MessengerWSSDialogChat>(json);
    (void)read<MessengerDialog>(json);
    (void)read<MessengerDialogChat>(json);
    (void)read<MessengerHistoryDialogChat>(json);
    (void)read<MessengerDialogChatMessage>(json);
    (void)read<MyCall>(json);
    (void)read<MissedCall>(json);
    (void)read<ClientOnSite>(json);
    (void)read<CRMCallData>(json);
    const ReportLinkContext context{QStringLiteral("https://reports.example.test/"), QStringLiteral("12"),
                                    QStringLiteral("c1")};
    (void)read<TessarInfo>(json, context);
    (void)read<crm::Contacts>(json);
    (void)read<Organizations>(json);
    (void)read<Client>(json);
    (void)read<contact_book::Department>(json);
    (void)read<contact_book::Contacts>(json);
    (void)read<contact_book::Employee>(json);
    // The sign-in reply: a list of accounts under "result".
    if (json.is_object()) {
        auto result = json.find("result");
        if (result != json.end() && result->is_array()) {
            for (const Json &item : *result)
                (void)read<Account>(item);
        }
    }
    return 0;
}
