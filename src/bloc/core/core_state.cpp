/*
 * Derives new main page states from old ones and maps version severities to and from their names.
 * States are changed by copying: copyWith starts from the current state and applies the given
 * changes, while the badge helpers return a map to be passed in as one of those changes.
 */
#include "bloc/core/core_state.h"

namespace merrow {

namespace {
// Moves the value out when there is one and otherwise leaves the field alone, so an absent change
// means "keep".
template <class T>
void take(T &field, std::optional<T> &value)
{
    if (value)
        field = std::move(*value);
}
} // namespace

std::optional<NewVersionSeverity> newVersionSeverityByName(const QString &name)
{
    // Searches through newVersionSeverityName, so the spellings live in one place. The match is
    // exact and case-sensitive: "Major" finds nothing. A new severity must be added to this list
    // too.
    for (NewVersionSeverity severity : {NewVersionSeverity::none, NewVersionSeverity::minor, NewVersionSeverity::major,
                                        NewVersionSeverity::critical}) {
        if (newVersionSeverityName(severity) == name)
            return severity;
    }
    return std::nullopt;
}

QString newVersionSeverityName(NewVersionSeverity severity)
{
    switch (severity) {
    case NewVersionSeverity::none:
        break;
    case NewVersionSeverity::minor:
        return QStringLiteral("minor");
    case NewVersionSeverity::major:
        return QStringLiteral("major");
    case NewVersionSeverity::critical:
        return QStringLiteral("critical");
    }
    return QStringLiteral("none");
}

CoreState CoreState::copyWith(CoreStateChanges changes) const
{
    // The full copy also carries displayName, which has no counterpart in CoreStateChanges.
    CoreState next = *this;
    take(next.pageTitle, changes.pageTitle);
    take(next.navigationIndex, changes.navigationIndex);
    take(next.navigationMenuNotifyValues, changes.navigationMenuNotifyValues);
    take(next.isInternetAvailable, changes.isInternetAvailable);
    take(next.appStatus, changes.appStatus);
    take(next.newVersionSeverity, changes.newVersionSeverity);
    take(next.closeWindows, changes.closeWindows);
    take(next.confirmedCloseWindows, changes.confirmedCloseWindows);
    take(next.closeRequests, changes.closeRequests);
    take(next.lang, changes.lang);
    take(next.lastCheckVersionTime, changes.lastCheckVersionTime);
    // Assigned even when absent, so a result of true is gone after the next copy that doesn't
    // repeat it.
    next.isSaveSettingsToCloudSuccess = changes.isSaveSettingsToCloudSuccess;
    // This field is itself optional, so take can't deduce one type for both arguments. An absent
    // change keeps the old name, which means a copy can't empty it; the device lists and
    // selections below work alike.
    if (changes.currentPageName)
        next.currentPageName = std::move(changes.currentPageName);
    take(next.mediaDeviceAccessError, changes.mediaDeviceAccessError);
    if (changes.listAudioOutputDevices)
        next.listAudioOutputDevices = std::move(changes.listAudioOutputDevices);
    if (changes.listAudioInputDevices)
        next.listAudioInputDevices = std::move(changes.listAudioInputDevices);
    if (changes.selectedAudioInput)
        next.selectedAudioInput = std::move(changes.selectedAudioInput);
    if (changes.selectedAudioOutput)
        next.selectedAudioOutput = std::move(changes.selectedAudioOutput);
    take(next.isAudioDevicesListChanged, changes.isAudioDevicesListChanged);
    next.isSelectAudioDeviceError = changes.isSelectAudioDeviceError.value_or(false);
    next.isAppStatusReportFailed = changes.isAppStatusReportFailed.value_or(false);
    return next;
}

std::map<int, int> CoreState::addNavigationMenuNotifyIndex(int count) const
{
    // Works on a copy. A count of 0 is stored as an entry, so that map differs from one without
    // page 0 although both give a badge of 0.
    std::map<int, int> values = navigationMenuNotifyValues;
    values[0] = count;
    return values;
}

std::map<int, int> CoreState::removeNavigationMenuNotifyIndex() const
{
    std::map<int, int> values = navigationMenuNotifyValues;
    // Erasing a missing key does nothing, so this also works when no badge was set.
    values.erase(0);
    return values;
}

} // namespace merrow
