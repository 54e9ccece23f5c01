#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrow::settings_rules {

// The choices of the settings pages' lists, as the texts they are stored as.
const QStringList &periodInDaysChoices();  // "1" "3" "7" "14" "28" "60"
const QStringList &callsLimitChoices();    // "25" "50" "100"
const QStringList &sessionsLimitChoices(); // "5" "10" "20" "25"
// The position of `value` among `choices`, or -1 when it is none of them (a value from the
// server's copy of the settings shows no selection).
int choiceIndex(const QStringList &choices, const QString &value);

// One entry of the language list: the key stored in the settings and its English name.
struct Language {
    QString key;
    QString name;
};
// English, Ukrainian, Bulgarian, Russian, Polish, in this order.
const std::vector<Language> &languages();
// The position of the language `key`, or -1 for an unknown key.
int languageIndex(const QString &key);

// The STUN server as it is stored and used: the text without surrounding blanks, when that whole
// text is a valid server ("host.domain.tld:port") or empty; none otherwise.
std::optional<QString> usableStunServer(const QString &text);

// The built-in ringtone's name; a custom file of this name counts as the built-in one.
inline QString defaultRingtoneFileName()
{
    return QStringLiteral("ringtone.mp3");
}

// The ringtone volume slider: 0 to 100 in steps of 10; a stored level outside is shown clamped.
inline constexpr int kVolumeStep = 10;
int volumeSliderPosition(double level);
// The slider's value label: the level with one decimal place ("70.0").
QString volumeLabel(double level);

} // namespace merrow::settings_rules
