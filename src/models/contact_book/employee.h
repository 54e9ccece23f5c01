#pragma once

#include "core/json_read.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The contact book's records live in their own namespace: the mini-CRM records and the account
// have namesakes (`Contacts`, `Contact`, `ContactType`, `Department`) with other fields.
namespace merrow::contact_book {

// How an employee's contact is reached. Read from its exact name, case included.
enum class ContactType { sip, outerSip, phone, unknown };

// "ContactType.sip", ...
QString toString(ContactType type);

enum class EmployeeStatus { online, offline };

// "EmployeeStatus.online", ...
QString toString(EmployeeStatus status);

// One number or SIP address of an employee.
struct Contact {
    ContactType type = ContactType::unknown;
    QString direction; // what to dial

    bool operator==(const Contact &) const = default;

    // "type" one of "sip", "outerSip", "phone", "unknown"; "direction" a text.
    static Contact fromJson(const Json &json);
};

// An employee's contacts: the main ones and the additional ones.
struct Contacts {
    std::vector<Contact> main;
    std::vector<Contact> additional;

    bool operator==(const Contacts &) const = default;

    // "main" and "additional" both required, lists of contact objects.
    static Contacts fromJson(const Json &json);
};

// One employee of the manager's project.
struct Employee {
    QString staffId;
    EmployeeStatus status = EmployeeStatus::offline;
    QString fio;
    QString email;                 // may be empty
    std::optional<QString> veskId; // messenger id; absent or null is none
    QString extensionNumber;       // also tells the signed-in manager's own entry
    Contacts directions;
    QStringList departments; // ids of the employee's departments

    bool operator==(const Employee &) const = default;

    QString initials() const;
    bool hasMainContacts() const { return !directions.main.empty(); }
    bool hasAdditionalContacts() const { return !directions.additional.empty(); }

    // Strict: every field but "veskId" required with its type ("status" a boolean, "directions" an
    // object, "departments" a list of texts); "veskId" a text, absent or null.
    static Employee fromJson(const Json &json);
};

} // namespace merrow::contact_book
