#include "support/fake_site_visitors.h"

namespace merrow::test {

FakeJson FakeSiteVisitors::visitorsJson() const
{
    const qint64 at = now.value_or(QDateTime::currentDateTime()).toSecsSinceEpoch();
    const auto since = [at](qint64 seconds) { return std::to_string(at - seconds); };
    FakeJson result = FakeJson::object();
    result["v-9f2"] = {
        {"fio", "Olena Kovalenko"},     {"userfield", "+380441234567"}, {"current_page", "alpha.example.com/pricing"},
        {"client_id", "GA1.2.111.222"}, {"session_duration", 312},      {"pages", "3"},
        {"calldate", since(312)}};
    result["v-1a7"] = {
        {"fio", nullptr},       {"userfield", "+14155550123"}, {"current_page", "alpha.example.com/contacts"},
        {"client_id", ""},      {"session_duration", 45},      {"pages", "1"},
        {"calldate", since(45)}};
    return result;
}

void scriptSiteVisitors(FakeService &service, const FakeSiteVisitors &visitors)
{
    service.onRpc(
        QStringLiteral("getRealtimeUsers"),
        [visitors](const FakeRequest &request) {
            const FakeJson params =
                request.json.is_object() ? request.json.value("params", FakeJson::object()) : FakeJson::object();
            if (!params.is_object() || params.value("projectId", FakeJson()) != visitors.projectId)
                return FakeReply::result(FakeJson::object());
            return FakeReply::result(visitors.visitorsJson());
        },
        QStringLiteral("/jyx-pi/api/start"));
}

} // namespace merrow::test
