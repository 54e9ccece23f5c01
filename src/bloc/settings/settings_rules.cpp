/*
 * Holds the fixed choice lists of the settings pages and turns stored or typed values into what a
 * page can show or store. The lists are function-local statics, built on first use and returned by
 * reference, so callers may keep the reference. Lookups answer -1 for an unknown value.
 */
#include "bloc/settings/settings_rules.h"

#include "models/form_inputs.h"

#include <algorithm>
#include <cmath>

namespace merrow::settings_rules {

const QStringList &periodInDaysChoices()
{
    static const QStringList choices{QStringLiteral("1"),  QStringLiteral("3"),  QStringLiteral("7"),
                                     QStringLiteral("14"), QStringLiteral("28"), QStringLiteral("60")};
    return choices;
}

const QStringList &callsLimitChoices()
{
    static const QStringList choices{QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")};
    return choices;
}

const QStringList &sessionsLimitChoices()
{
    static const QStringList choices{QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"),
                                     QStringLiteral("25")};
    return choices;
}

int choiceIndex(const QStringList &choices, const QString &value)
{
    return int(choices.indexOf(value));
}

const std::vector<Language> &languages()
{
    static const std::vector<Language> list{
        {QStringLiteral("en"), QStringLiteral("English")},   {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("bg"), QStringLiteral("Bulgarian")}, {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
    };
    return list;
}

// The index follows the order of languages(): "en" gives 0, "pl" gives 4. Keys are compared
// exactly, so "EN" gives -1.
int languageIndex(const QString &key)
{
    const auto &list = languages();
    const auto found = std::find_if(list.begin(), list.end(), [&key](const Language &l) { return l.key == key; });
    return found == list.end() ? -1 : int(found - list.begin());
}

std::optional<QString> usableStunServer(const QString &text)
{
    QString server = text.trimmed();
    // A validator result that tests true is an error, hence no server.
    if (STUNServer::validator(server))
        return std::nullopt;
    return server;
}

// NaN and infinities give 0 before any rounding, as lround has no usable result for them. The rest
// is clamped, then rounded: 150 gives 100, 69.6 gives 70.
int volumeSliderPosition(double level)
{
    if (!std::isfinite(level))
        return 0;
    return int(std::lround(std::clamp(level, 0.0, 100.0)));
}

QString volumeLabel(double level)
{
    return QString::number(volumeSliderPosition(level), 'f', 1);
}

} // namespace merrow::settings_rules
