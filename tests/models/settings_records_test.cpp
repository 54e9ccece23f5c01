/*
 * Holds the settings document to its JSON form, field by field. Compile-time field counts force a
 * look at this code when a record changes shape, and everyFieldChanged() supplies a sample without
 * default values. That sample goes through JSON text and Base64 and back, and is also the starting
 * document for the strict reading cases, which each change it in one respect and expect a certain
 * error or a certain value. Two ways of failing are kept apart: fromJson reports an error, while
 * fromBase64 falls back to the default settings.
 */
#include "media/audio_device_info.h"
#include "models/settings/settings.h"
#include "support/read_case.h"

#include <gtest/gtest.h>

#include <functional>

using namespace merrow;

namespace {

// The number of fields of an aggregate: adding a field to a settings record makes the field-count
// checks below fail until the record's JSON and the round-trip sample cover the new field.
struct AnyField {
    // Converts to whatever type a field has, so it can stand in for any initializer. It needs no
    // body because it is used only inside a requires expression, which is never evaluated.
    template <class T>
    operator T() const;
};

// Counts by trying to brace-initialize T with one more AnyField on each recursion, until that no
// longer compiles. For AudioDevice, one, two and three initializers are accepted and a fourth is
// not, so the result is 3. This works for aggregates only: with a user-written constructor it
// would count constructor arguments instead. A nested record counts as one field, since AnyField
// converts to it as a whole.
template <class T, class... Fields>
constexpr std::size_t fieldCount()
{
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

// A wrong count stops compilation, so a removed field is noticed as well as an added one.
static_assert(fieldCount<Settings>() == 6);
static_assert(fieldCount<AccountsSettings>() == 1);
static_assert(fieldCount<ApplicationSettings>() == 4);
static_assert(fieldCount<NotificationsAndSoundsSettings>() == 7);
static_assert(fieldCount<TessarinSettings>() == 5);
static_assert(fieldCount<CallHistorySettings>() == 2);
static_assert(fieldCount<VoIPSettings>() == 2);
static_assert(fieldCount<AudioDevice>() == 3);

// Most values are derived from the id so that two accounts can't be mixed up unnoticed: id 7 gives
// extension 107, staffId 307 and userId 407, and id 8 gives 108, 308 and 408.
Account sampleAccount(long long id)
{
    Account account;
    account.id = id;
    account.kongAuthKey = QStringLiteral("kong-%1").arg(id);
    account.employeeFio = QStringLiteral("Ірина Коваль");
    account.veskId = QStringLiteral("vesk-%1").arg(id);
    account.extensionNumber = QStringLiteral("10%1").arg(id);
    account.staffId = 300 + id;
    account.userId = 400 + id;
    account.server = QStringLiteral("srv");
    account.registrationServer = QStringLiteral("sip.example.test");
    account.host = QStringLiteral("project%1.example.test").arg(id);
    account.departments = {merrow::Department{1, QStringLiteral("Sales")},
                           merrow::Department{2, QStringLiteral("Support")}};
    account.sipForQel = {QStringLiteral("101"), QStringLiteral("agent.%1").arg(id)};
    account.apiToken = QStringLiteral("token-%1").arg(id);
    account.crmIntegrationExists = true;
    // Accounts kept in the settings document come back with the default document.
    account.settings = std::make_shared<const Settings>(Settings::defaultState());
    return account;
}

// Every field differs from its default.
Settings everyFieldChanged()
{
    // The records are filled by position, so the values must follow the order in which the fields
    // are declared. Neighbours of the same type, such as the flags or the period and limit texts,
    // could be swapped without a compile error. The decimals 455.5, 640.25 and 42.5 are exact in
    // binary, which lets the tests compare them with plain equality.
    Settings settings;
    settings.accountsSettings.accounts = {sampleAccount(7), sampleAccount(8)};
    settings.applicationSettings = ApplicationSettings{false, QStringLiteral("uk"), 455.5, 640.25};
    settings.notificationsAndSoundsSettings = NotificationsAndSoundsSettings{
        42.5,
        false,
        false,
        false,
        QStringLiteral("custom.wav"),
        AudioDevice{QStringLiteral("mic-1"), QStringLiteral("Headset mic"), AudioDeviceType::input},
        AudioDevice{QStringLiteral("spk-1"), QStringLiteral("Speakers"), AudioDeviceType::output}};
    settings.tessarinSettings = TessarinSettings{QStringLiteral("30"), QStringLiteral("50"), false, false, false};
    settings.callHistorySettings = CallHistorySettings{QStringLiteral("14"), QStringLiteral("100")};
    settings.voIPSettings = VoIPSettings{false, QStringLiteral("stun.example.test:3478")};
    return settings;
}

// Every leaf of a JSON document with its path.
void forEachLeaf(Json &json, const std::string &path, const std::function<void(Json &, const std::string &)> &visit)
{
    // The path grows in JSON pointer form, for example /accountsSettings/accounts/0/id, so a
    // caller can look up the same place in another document. Keys are not escaped, so they must
    // not contain a slash or a tilde. The visitor gets the leaf itself and may change its value in
    // place. Null counts as a leaf, while an empty object or array yields none.
    if (json.is_object()) {
        for (auto &item : json.items())
            forEachLeaf(item.value(), path + "/" + item.key(), visit);
    } else if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i)
            forEachLeaf(json[i], path + "/" + std::to_string(i), visit);
    } else {
        visit(json, path);
    }
}

} // namespace

TEST(SettingsRecords, DefaultsAreWrittenWithExactKeysOrderAndDecimals)
{
    // Comparing the text fixes what a comparison of parsed values would miss: key order and the
    // decimal point. The .0 in 400.0 matters because the reader refuses an integer there, as the
    // WidthInteger case shows.
    EXPECT_EQ(Settings::defaultState().toJson().dump(),
              R"({"accountsSettings":{"accounts":[]},)"
              R"("applicationSettings":{"alwaysOnTop":true,"lang":"en","appWidth":400.0,"appHeight":710.0},)"
              R"("notificationsAndSoundsSettings":{"ringtoneVolumeLevel":100.0,"ringtoneFileName":"ringtone.mp3",)"
              R"("isMessengerPushNotificationEnabled":true,"isMessengerSoundNotificationOnDialogueEnabled":true,)"
              R"("isMessengerSoundNotificationOnMessageEnabled":true,"audioInput":null,"audioOutput":null},)"
              R"("tessarinSettings":{"periodInDays":"7","sessionsLimit":"10","enabledGeneralInfo":true,)"
              R"("enabledTopPagesForPeriod":true,"enabledAllSessionsForPeriod":true},)"
              R"("callHistorySettings":{"periodInDays":"7","callsLimit":"25"},)"
              R"("voIPSettings":{"declineInbound":true,"userSTUNServer":""}})");
}

TEST(SettingsRecords, EveryFieldSurvivesARoundTripThroughJsonText)
{
    const Settings original = everyFieldChanged();
    const Json written = original.toJson();

    // The sample really changes every value the document writes.
    Json defaults = Settings::defaultState().toJson();
    Json sample = written;
    forEachLeaf(sample, "", [&](Json &leaf, const std::string &path) {
        // The default document has no accounts and null devices, so paths below them don't exist
        // in it. Those leaves are compared with null, which any real value differs from.
        const Json pointer = defaults.contains(Json::json_pointer(path)) ? defaults[Json::json_pointer(path)] : Json();
        EXPECT_NE(leaf, pointer) << path << " keeps its default in the sample";
    });

    const Settings read = Settings::fromJson(Json::parse(written.dump()));
    EXPECT_EQ(read, original);
    EXPECT_EQ(read.toJson().dump(), written.dump());

    // Every written value is also read: changing any leaf changes the record read back.
    Json mutated = written;
    forEachLeaf(mutated, "", [&](Json &leaf, const std::string &path) {
        const Json saved = leaf;
        // The new value keeps the JSON type, since a changed type would be refused and prove
        // nothing about the field. Even 42.5 + 1.5 stays a decimal, 44.0. Integers become 0 or 1
        // instead of growing, which keeps the device type within its range, where 3 is already
        // refused.
        if (leaf.is_boolean())
            leaf = !leaf.get<bool>();
        else if (leaf.is_string())
            leaf = leaf.get<std::string>() + "x";
        else if (leaf.is_number_float())
            leaf = leaf.get<double>() + 1.5;
        else if (leaf.is_number_integer())
            leaf = leaf.get<long long>() == 0 ? 1 : 0;
        // Catching the error here ties it to the path of the leaf and lets the loop go on to
        // restore the value and test the remaining leaves.
        try {
            EXPECT_NE(Settings::fromJson(mutated), original) << path << " is written but not read";
        } catch (const JsonReadError &error) {
            ADD_FAILURE() << path << ": " << error.what();
        }
        // Without this, later leaves would differ from the original because of earlier changes,
        // and an unread field would pass.
        leaf = saved;
    });
}

TEST(SettingsRecords, Base64RoundTripAndUnreadableInputGiveDefaults)
{
    EXPECT_EQ(Settings::fromBase64(Settings::defaultState().toBase64()), Settings::defaultState());
    EXPECT_EQ(Settings::fromBase64(everyFieldChanged().toBase64()), everyFieldChanged());
    EXPECT_EQ(Settings::defaultState().toBase64(),
              QString::fromLatin1(QByteArray::fromStdString(Settings::defaultState().toJson().dump()).toBase64()));

    // The inputs fail at different stages: no text, text that isn't Base64, and valid Base64
    // around an array, an incomplete object, bytes that aren't UTF-8 and JSON cut after 50 bytes,
    // which ends inside the first account's kongAuthKey key. An incomplete document gives the full
    // defaults, not a mixture.
    const std::vector<std::optional<QString>> unreadable = {
        std::nullopt,
        QString(),
        QStringLiteral("not base64 at all!"),
        QStringLiteral("%%%%"),
        QString::fromLatin1(QByteArrayLiteral("[1,2,3]").toBase64()),
        QString::fromLatin1(QByteArrayLiteral("{\"voIPSettings\":{}}").toBase64()),
        QString::fromLatin1(QByteArrayLiteral("{\"a\":\"\xff\xfe\"}").toBase64()),
        QString::fromLatin1(QByteArray::fromStdString(everyFieldChanged().toJson().dump()).left(50).toBase64()),
    };
    for (const auto &text : unreadable)
        EXPECT_EQ(Settings::fromBase64(text), Settings::defaultState()) << (text ? text->toStdString() : "none");
}

using StrictCase = test::ReadCase<Settings>;

class SettingsStrictReading : public ::testing::TestWithParam<StrictCase> {};

TEST_P(SettingsStrictReading, ReadsOrFailsAsAWhole)
{
    // The sample is built anew for each case, so changes don't leak between cases. As it holds no
    // defaults, a value that fell back can be told from one that was kept.
    test::expectReadOutcome(everyFieldChanged().toJson(), GetParam());
}

static auto &app(Json &json)
{
    // Returns a reference into the document, so a case edits the document itself. On a missing
    // key, operator[] would insert a null, so the part has to exist already.
    return json["applicationSettings"];
}
static auto &sounds(Json &json)
{
    return json["notificationsAndSoundsSettings"];
}
using Kind = JsonReadError::Kind;

// A case names the change, then the expected error kind, or nullopt when reading should succeed
// and the last entry checks the result. Window width and height, the devices and a device's type
// may be missing or null; the other fields tried here must be present. Numbers and texts are not
// converted into each other, and an integer is refused where a decimal is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStrictReading,
    ::testing::Values(
        StrictCase{"MissingPart", [](Json &j) { j.erase("callHistorySettings"); }, Kind::missing, {}},
        StrictCase{"PartNull", [](Json &j) { j["voIPSettings"] = nullptr; }, Kind::wrongType, {}},
        StrictCase{"PartNotObject", [](Json &j) { j["tessarinSettings"] = Json::array(); }, Kind::wrongType, {}},
        StrictCase{"DocumentNotObject", [](Json &j) { j = Json::array(); }, Kind::wrongType, {}},
        StrictCase{"WidthMissing", [](Json &j) { app(j).erase("appWidth"); }, std::nullopt,
                   [](const Settings &s) {
                       // Only the missing width falls back, from 455.5 to 400.0. The height next
                       // to it and the other parts keep the sample's values.
                       EXPECT_EQ(s.applicationSettings.appWidth, 400.0);
                       EXPECT_EQ(s.applicationSettings.appHeight, 640.25);
                       EXPECT_EQ(s.applicationSettings.lang, QStringLiteral("uk"));
                       EXPECT_EQ(s.voIPSettings, everyFieldChanged().voIPSettings);
                   }},
        StrictCase{"HeightNull", [](Json &j) { app(j)["appHeight"] = nullptr; }, std::nullopt,
                   [](const Settings &s) { EXPECT_EQ(s.applicationSettings.appHeight, 710.0); }},
        StrictCase{"WidthInteger", [](Json &j) { app(j)["appWidth"] = 500; }, Kind::wrongType, {}},
        StrictCase{"WidthText", [](Json &j) { app(j)["appWidth"] = "500.0"; }, Kind::wrongType, {}},
        StrictCase{"VolumeInteger", [](Json &j) { sounds(j)["ringtoneVolumeLevel"] = 50; }, Kind::wrongType, {}},
        StrictCase{"VolumeMissing", [](Json &j) { sounds(j).erase("ringtoneVolumeLevel"); }, Kind::missing, {}},
        StrictCase{"AlwaysOnTopMissing", [](Json &j) { app(j).erase("alwaysOnTop"); }, Kind::missing, {}},
        StrictCase{"AlwaysOnTopNull", [](Json &j) { app(j)["alwaysOnTop"] = nullptr; }, Kind::wrongType, {}},
        StrictCase{"LangMissing", [](Json &j) { app(j).erase("lang"); }, Kind::missing, {}},
        StrictCase{"LangNumber", [](Json &j) { app(j)["lang"] = 5; }, Kind::wrongType, {}},
        StrictCase{"PeriodAsNumber",
                   [](Json &j) { j["callHistorySettings"]["periodInDays"] = 7; },
                   Kind::wrongType,
                   {}},
        StrictCase{"DeclineAsText", [](Json &j) { j["voIPSettings"]["declineInbound"] = "true"; }, Kind::wrongType, {}},
        StrictCase{"StunMissing", [](Json &j) { j["voIPSettings"].erase("userSTUNServer"); }, Kind::missing, {}},
        StrictCase{"TessarinFlagMissing",
                   [](Json &j) { j["tessarinSettings"].erase("enabledGeneralInfo"); },
                   Kind::missing,
                   {}},
        StrictCase{"DeviceWithoutType", [](Json &j) { sounds(j)["audioInput"].erase("type"); }, std::nullopt,
                   [](const Settings &s) {
                       // Asserted first because the next lines dereference the optional.
                       ASSERT_TRUE(s.notificationsAndSoundsSettings.audioInput);
                       EXPECT_EQ(s.notificationsAndSoundsSettings.audioInput->type, AudioDeviceType::unknown);
                       EXPECT_EQ(s.notificationsAndSoundsSettings.audioInput->id, QStringLiteral("mic-1"));
                   }},
        StrictCase{"DeviceTypeNull", [](Json &j) { sounds(j)["audioOutput"]["type"] = nullptr; }, std::nullopt,
                   [](const Settings &s) {
                       EXPECT_EQ(s.notificationsAndSoundsSettings.audioOutput->type, AudioDeviceType::unknown);
                   }},
        StrictCase{"DeviceTypeOutOfRange", [](Json &j) { sounds(j)["audioOutput"]["type"] = 3; }, Kind::wrongType, {}},
        StrictCase{"DeviceTypeNegative", [](Json &j) { sounds(j)["audioOutput"]["type"] = -1; }, Kind::wrongType, {}},
        StrictCase{"DeviceTypeText", [](Json &j) { sounds(j)["audioOutput"]["type"] = "1"; }, Kind::wrongType, {}},
        StrictCase{"DeviceWithoutLabel", [](Json &j) { sounds(j)["audioOutput"].erase("label"); }, Kind::missing, {}},
        StrictCase{"DevicesAbsentOrNull",
                   [](Json &j) {
                       // One device is removed and the other set to null, so both ways of saying
                       // "no device" are covered at once.
                       sounds(j).erase("audioInput");
                       sounds(j)["audioOutput"] = nullptr;
                   },
                   std::nullopt,
                   [](const Settings &s) {
                       EXPECT_FALSE(s.notificationsAndSoundsSettings.audioInput);
                       EXPECT_FALSE(s.notificationsAndSoundsSettings.audioOutput);
                   }},
        StrictCase{"DeviceNotObject", [](Json &j) { sounds(j)["audioInput"] = "mic"; }, Kind::wrongType, {}},
        StrictCase{"AccountsNotList",
                   [](Json &j) { j["accountsSettings"]["accounts"] = Json::object(); },
                   Kind::wrongType,
                   {}},
        StrictCase{"AccountWithoutId",
                   [](Json &j) { j["accountsSettings"]["accounts"][0].erase("id"); },
                   Kind::missing,
                   {}}),
    test::readCaseName<Settings>);

TEST(AudioDeviceRecord, FromTheMediaEnginesDevice)
{
    using DeviceKind = media::AudioDeviceInfo::Kind;
    // The fourth value differs between the two calls and has no counterpart in AudioDevice, which
    // keeps three fields.
    EXPECT_EQ(AudioDevice::fromMediaDeviceInfo({QStringLiteral("in"), QStringLiteral("Mic"), DeviceKind::input, true}),
              (AudioDevice{QStringLiteral("in"), QStringLiteral("Mic"), AudioDeviceType::input}));
    EXPECT_EQ(
        AudioDevice::fromMediaDeviceInfo({QStringLiteral("out"), QStringLiteral("Spk"), DeviceKind::output, false}),
        (AudioDevice{QStringLiteral("out"), QStringLiteral("Spk"), AudioDeviceType::output}));
    EXPECT_EQ(AudioDevice{}.toJson().dump(), R"({"id":"","label":"","type":2})");
}
