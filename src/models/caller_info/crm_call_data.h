#pragma once

#include "core/json_read.h"
#include "models/contact_book/client.h"

#include <QString>

#include <vector>

namespace merrow {

// What the company's CRM integration knows about the caller of a number: the person's names, the
// links to the contact, deal and lead in the CRM, and the organisations. Read from the result of
// the CRM caller-data call or from the text of a pushed "crmData" event.
struct CRMCallData {
    QString firstName;
    QString lastName;
    QString patronymic;
    QString contact; // link to the contact in the CRM
    QString deal;    // link to the deal
    QString lead;    // link to the lead
    bool integrationIsActive = false;
    bool crmDataIsPresent = false;
    std::vector<Organization> organizations;

    bool operator==(const CRMCallData &) const = default;

    // Every field may be missing or null (texts read as "", flags as false, the list as empty);
    // "firstName", "contact", "deal" and "lead" fall back to "fullName", "contactLink", "dealLink"
    // and "leadLink" when missing or null. A present value of the wrong type fails the read.
    static CRMCallData fromJson(const Json &json);

    // First name, patronymic and last name joined by blanks, trimmed.
    QString getClientName() const;
    // The organisations' names joined by ", ".
    QString getOrganizationsNames() const;

    // The values to change in copyWith: a text given empty keeps the record's own; the two flags
    // are always the given ones; the organisations stay.
    struct Changes {
        QString firstName;
        QString lastName;
        QString patronymic;
        QString contact;
        QString deal;
        QString lead;
        bool integrationIsActive = false;
        bool crmDataIsPresent = false;
    };
    CRMCallData copyWith(const Changes &changes) const;
};

} // namespace merrow
