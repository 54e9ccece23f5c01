#include "models/telephony_data.h"

#include "models/helpers/check_helper.h"
#include "models/helpers/transformer_helper.h"

namespace merrow {

QString telephonyDataKey(const QString &number)
{
    if (checkNumberIsSip(number))
        return number;
    return TransformerHelper::clearedPhoneNumber(number);
}

} // namespace merrow
