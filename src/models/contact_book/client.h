#pragma once

#include "core/json_read.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrow {

// The contact book's employee records have their own Contacts, Contact and ContactType; the mini
// CRM's namesakes live in this namespace.
namespace crm {

// Kind of a CRM contact direction, in declaration order.
enum class ContactType { phone, email, messenger, unknown };

// "ContactType.phone", ...
QString toString(ContactType type);
// The value whose name equals `name` exactly ("phone", "email", "messenger", "unknown").
std::optional<ContactType> contactTypeFromName(const QString &name);

// One contact direction of a CRM contact: a number, address or messenger handle.
struct Contact {
    QString atType;  // "@type"
    QString contact; // "contact"
    QString atId;    // "@id"
    long long id = 0;
    ContactType type = ContactType::unknown; // "type", read in lower case
    QString name;
    QString value; // the number, address or handle
    bool deleted = false;

    bool operator==(const Contact &) const = default;

    // Every key required: texts, "id" an integer, "deleted" a boolean, "type" a text naming one of
    // the four kinds in any case.
    static Contact fromJson(const Json &json);
};

// The directions of a CRM contact by kind, each in the order of the list.
struct Contacts {
    std::vector<Contact> phone;
    std::vector<Contact> email;
    std::vector<Contact> messenger;

    bool operator==(const Contacts &) const = default;

    // From the list "contactDirections": every element an object; directions of kind unknown are
    // dropped unread; a "type" naming no kind fails the read.
    static Contacts fromJson(const Json &list);
};

} // namespace crm

// An organisation of a CRM contact (also of the CRM caller data).
struct Organization {
    QString atType; // "@type"
    QString atId;   // "@id"
    long long id = 0;
    long long projectId = 0;
    QString name;
    bool deleted = false;

    bool operator==(const Organization &) const = default;

    // Every field required; "externalId" and "origin" are not kept but must be texts or null when
    // present.
    static Organization fromJson(const Json &json);
};

struct Organizations {
    std::vector<Organization> organizations;

    bool operator==(const Organizations &) const = default;

    // Every element read with Organization::fromJson, in order.
    static Organizations fromJson(const Json &list);
};

// A contact (client) of the project's mini CRM as its contacts list returns it.
struct Client {
    QString atId;   // "@id"
    QString atType; // "@type"
    long long id = 0;
    long long projectId = 0;
    QString fullName;
    std::optional<QString> contactLink;
    std::optional<QString> leadLink;
    std::optional<QString> dealLink;
    std::optional<QString> responsible;
    std::optional<QString> externalId;
    std::optional<QString> leadId;
    std::optional<QString> staffId;
    std::optional<QString> googleClientId; // the contact's web client id
    std::optional<QString> origin;
    std::optional<QString> syncedAt;
    bool deleted = false;
    crm::Contacts contactDirections;
    Organizations organizations;

    bool operator==(const Client &) const = default;

    // "@id", "@type", "fullName" required texts; "id", "projectId" integers; "deleted" a boolean;
    // the optional texts may be missing or null; "contactDirections" and "organizations" lists.
    static Client fromJson(const Json &json);
};

} // namespace merrow
