#include "models/mini_crm_access.h"

namespace merrow {

Json MiniCrmAccess::toJson() const
{
    return Json{{"expired", toStd(expired)}, {"token", toStd(token)}};
}

MiniCrmAccess MiniCrmAccess::fromJson(const Json &json)
{
    json_read::object(json, "miniCrmAccess");
    return MiniCrmAccess{json_read::text(json, "token"), json_read::text(json, "expired")};
}

} // namespace merrow
