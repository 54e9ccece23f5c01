#include "models/caller_info/crm_call_data.h"

#include <QStringList>

namespace merrow {

namespace {

// The text of `key`, else of `fallback` when `key` is missing or null; "" when both are.
QString textOf(const Json &json, const char *key, const char *fallback = nullptr)
{
    if (auto value = json_read::optionalText(json, key))
        return *value;
    if (fallback)
        return json_read::optionalText(json, fallback).value_or(QString());
    return {};
}

} // namespace

CRMCallData CRMCallData::fromJson(const Json &json)
{
    json_read::object(json, "CRMCallData");
    CRMCallData data;
    data.firstName = textOf(json, "firstName", "fullName");
    data.lastName = textOf(json, "lastName");
    data.patronymic = textOf(json, "patronymic");
    data.contact = textOf(json, "contact", "contactLink");
    data.deal = textOf(json, "deal", "dealLink");
    data.lead = textOf(json, "lead", "leadLink");
    data.integrationIsActive = json_read::optionalBoolean(json, "integrationIsActive").value_or(false);
    data.crmDataIsPresent = json_read::optionalBoolean(json, "crmDataIsPresent").value_or(false);
    if (const Json *list = json_read::optionalField(json, "organizations", &Json::is_array))
        data.organizations = Organizations::fromJson(*list).organizations;
    return data;
}

QString CRMCallData::getClientName() const
{
    return (firstName + QLatin1Char(' ') + patronymic + QLatin1Char(' ') + lastName).trimmed();
}

QString CRMCallData::getOrganizationsNames() const
{
    QStringList names;
    for (const Organization &organization : organizations)
        names << organization.name;
    return names.join(QStringLiteral(", "));
}

CRMCallData CRMCallData::copyWith(const Changes &changes) const
{
    CRMCallData out = *this;
    const auto keep = [](const QString &given, const QString &own) { return given.isEmpty() ? own : given; };
    out.firstName = keep(changes.firstName, firstName);
    out.lastName = keep(changes.lastName, lastName);
    out.patronymic = keep(changes.patronymic, patronymic);
    out.contact = keep(changes.contact, contact);
    out.deal = keep(changes.deal, deal);
    out.lead = keep(changes.lead, lead);
    out.integrationIsActive = changes.integrationIsActive;
    out.crmDataIsPresent = changes.crmDataIsPresent;
    return out;
}

} // namespace merrow
