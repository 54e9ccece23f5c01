/*
 * Reads a department from JSON, where a missing or mistyped key fails the read, and derives its
 * initials from the name on each call.
 */
#include "models/contact_book/department.h"

#include "models/helpers/str_helper.h"

namespace merrow::contact_book {

QString Department::initials() const
{
    return StrHelper::getInitials(name);
}

Department Department::fromJson(const Json &json)
{
    json_read::object(json, "department");
    return Department{json_read::text(json, "id"), json_read::text(json, "name"), json_read::text(json, "project_id"),
                      json_read::text(json, "extension_number")};
}

} // namespace merrow::contact_book
