#include "models/contact_book/employee.h"

#include "models/helpers/str_helper.h"

#include <array>
#include <utility>

namespace merrow::contact_book {

namespace {

constexpr std::array<std::pair<ContactType, const char *>, 4> contactTypeNames{{
    {ContactType::sip, "sip"},
    {ContactType::outerSip, "outerSip"},
    {ContactType::phone, "phone"},
    {ContactType::unknown, "unknown"},
}};

// The elements of a required list, each of which must be an object.
template <class Record>
std::vector<Record> readList(const Json &json, const char *key)
{
    std::vector<Record> out;
    for (const Json &item : json_read::listField(json, key)) {
        if (!item.is_object())
            throw JsonReadError(JsonReadError::Kind::wrongType, key);
        out.push_back(Record::fromJson(item));
    }
    return out;
}

} // namespace

QString toString(ContactType type)
{
    for (const auto &[value, name] : contactTypeNames) {
        if (value == type)
            return QStringLiteral("ContactType.") + QLatin1String(name);
    }
    return QStringLiteral("ContactType.unknown");
}

QString toString(EmployeeStatus status)
{
    return status == EmployeeStatus::online ? QStringLiteral("EmployeeStatus.online")
                                            : QStringLiteral("EmployeeStatus.offline");
}

Contact Contact::fromJson(const Json &json)
{
    json_read::object(json, "contact");
    const QString typeName = json_read::text(json, "type");
    Contact contact;
    bool known = false;
    for (const auto &[value, name] : contactTypeNames) {
        if (typeName == QLatin1String(name)) {
            contact.type = value;
            known = true;
        }
    }
    if (!known)
        throw JsonReadError(JsonReadError::Kind::wrongType, "type");
    contact.direction = json_read::text(json, "direction");
    return contact;
}

Contacts Contacts::fromJson(const Json &json)
{
    json_read::object(json, "directions");
    Contacts contacts;
    contacts.main = readList<Contact>(json, "main");
    contacts.additional = readList<Contact>(json, "additional");
    return contacts;
}

QString Employee::initials() const
{
    return StrHelper::getInitials(fio);
}

Employee Employee::fromJson(const Json &json)
{
    json_read::object(json, "employee");
    Employee employee;
    employee.staffId = json_read::text(json, "staffId");
    employee.status = json_read::boolean(json, "status") ? EmployeeStatus::online : EmployeeStatus::offline;
    employee.fio = json_read::text(json, "fio");
    employee.email = json_read::text(json, "email");
    employee.veskId = json_read::optionalText(json, "veskId");
    employee.extensionNumber = json_read::text(json, "extensionNumber");
    employee.directions = Contacts::fromJson(json_read::objectField(json, "directions"));
    for (const Json &id : json_read::listField(json, "departments")) {
        if (!id.is_string())
            throw JsonReadError(JsonReadError::Kind::wrongType, "departments");
        employee.departments << QString::fromStdString(id.get<std::string>());
    }
    return employee;
}

} // namespace merrow::contact_book
