/*
 * Reads the mini CRM's contacts with their directions and organisations. Client::fromJson reads
 * its own keys, then hands one list to crm::Contacts, which sorts the directions by kind, and the
 * other to Organizations. A required value that is missing or of the wrong type throws, and
 * nothing here catches it, so one such element fails the whole client. A direction of kind unknown
 * is dropped once its type is read.
 */
#include "models/contact_book/client.h"

namespace merrow {

namespace crm {

QString toString(ContactType type)
{
    // There is no default case, so a compiler can warn when a new kind lacks one. The return after
    // the switch covers a value outside the enum, which a cast can produce.
    switch (type) {
    case ContactType::phone:
        return QStringLiteral("ContactType.phone");
    case ContactType::email:
        return QStringLiteral("ContactType.email");
    case ContactType::messenger:
        return QStringLiteral("ContactType.messenger");
    case ContactType::unknown:
        return QStringLiteral("ContactType.unknown");
    }
    return QStringLiteral("ContactType.unknown");
}

// Takes bare names, not the output of toString: "phone" gives a kind, "ContactType.phone" and
// "Phone" give none. The name "unknown" is a kind of its own, distinct from the empty result for
// an unrecognised name.
std::optional<ContactType> contactTypeFromName(const QString &name)
{
    if (name == QLatin1String("phone"))
        return ContactType::phone;
    if (name == QLatin1String("email"))
        return ContactType::email;
    if (name == QLatin1String("messenger"))
        return ContactType::messenger;
    if (name == QLatin1String("unknown"))
        return ContactType::unknown;
    return std::nullopt;
}

// The kind named by "type" in any case; a text naming none of them is the wrong type.
static ContactType typeOf(const Json &object)
{
    // Lower-casing is done here because contactTypeFromName compares exactly: "EMAIL" becomes
    // "email" and matches, while "fax" gives no value and throws.
    const std::optional<ContactType> type = contactTypeFromName(json_read::text(object, "type").toLower());
    if (!type)
        throw JsonReadError(JsonReadError::Kind::wrongType, "type");
    return *type;
}

Contact Contact::fromJson(const Json &json)
{
    json_read::object(json, "Contact");
    Contact contact;
    // Kept as plain text; it has no part in the kind, which comes from "type" alone.
    contact.atType = json_read::text(json, "@type");
    contact.contact = json_read::text(json, "contact");
    contact.atId = json_read::text(json, "@id");
    contact.id = json_read::integer(json, "id");
    contact.type = typeOf(json);
    contact.name = json_read::text(json, "name");
    contact.value = json_read::text(json, "value");
    contact.deleted = json_read::boolean(json, "deleted");
    return contact;
}

Contacts Contacts::fromJson(const Json &list)
{
    // Checked before the loop, so an object or a text fails instead of being taken for elements.
    // An empty array passes and gives three empty lists.
    if (!list.is_array())
        throw JsonReadError(JsonReadError::Kind::wrongType, "contactDirections");
    Contacts contacts;
    for (const Json &item : list) {
        json_read::object(item, "contactDirections");
        // The kind decides whether the rest of the element is read at all. An unknown direction
        // may therefore lack the keys that Contact::fromJson requires.
        switch (typeOf(item)) {
        case ContactType::phone:
            contacts.phone.push_back(Contact::fromJson(item));
            break;
        case ContactType::email:
            contacts.email.push_back(Contact::fromJson(item));
            break;
        case ContactType::messenger:
            contacts.messenger.push_back(Contact::fromJson(item));
            break;
        case ContactType::unknown:
            break;
        }
    }
    return contacts;
}

} // namespace crm

Organization Organization::fromJson(const Json &json)
{
    json_read::object(json, "Organization");
    Organization organization;
    organization.atType = json_read::text(json, "@type");
    organization.atId = json_read::text(json, "@id");
    organization.id = json_read::integer(json, "id");
    organization.projectId = json_read::integer(json, "projectId");
    organization.name = json_read::text(json, "name");
    organization.deleted = json_read::boolean(json, "deleted");
    // Not kept, but a value of another kind is a reply we don't understand.
    json_read::optionalText(json, "externalId");
    json_read::optionalText(json, "origin");
    return organization;
}

Organizations Organizations::fromJson(const Json &list)
{
    if (!list.is_array())
        throw JsonReadError(JsonReadError::Kind::wrongType, "organizations");
    // Nothing is filtered: an organisation marked deleted stays in the list with its flag, and
    // repeated ones stay too.
    Organizations out;
    for (const Json &item : list)
        out.organizations.push_back(Organization::fromJson(item));
    return out;
}

Client Client::fromJson(const Json &json)
{
    json_read::object(json, "Client");
    Client client;
    client.atId = json_read::text(json, "@id");
    client.atType = json_read::text(json, "@type");
    client.id = json_read::integer(json, "id");
    client.projectId = json_read::integer(json, "projectId");
    client.fullName = json_read::text(json, "fullName");
    // The optional texts keep absence apart from emptiness: a missing or null key gives no value,
    // "" gives an empty text. Code that uses them must test for a value first.
    client.contactLink = json_read::optionalText(json, "contactLink");
    client.leadLink = json_read::optionalText(json, "leadLink");
    client.dealLink = json_read::optionalText(json, "dealLink");
    client.responsible = json_read::optionalText(json, "responsible");
    client.externalId = json_read::optionalText(json, "externalId");
    client.leadId = json_read::optionalText(json, "leadId");
    client.staffId = json_read::optionalText(json, "staffId");
    client.googleClientId = json_read::optionalText(json, "googleClientId");
    client.origin = json_read::optionalText(json, "origin");
    client.syncedAt = json_read::optionalText(json, "syncedAt");
    client.deleted = json_read::boolean(json, "deleted");
    // Both lists must be present even for a client that has neither directions nor organisations:
    // an empty list is accepted, a missing one fails the read.
    client.contactDirections = crm::Contacts::fromJson(json_read::listField(json, "contactDirections"));
    client.organizations = Organizations::fromJson(json_read::listField(json, "organizations"));
    return client;
}

} // namespace merrow
