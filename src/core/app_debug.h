#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

namespace merrow {

// Reads KEY=value lines: "#" starts a comment unless a quote follows it on the line, lines without
// "=" are ignored, "export " before a key is dropped, keys and values are trimmed, one pair of
// surrounding quotes is removed from a value, and the first occurrence of a key counts.
std::map<QString, QString> parseDotEnv(const QString &text);

// The four debug switches of "debug.env". A shipped build has no such file: all defaults.
struct AppDebug {
    bool qelDebug = false;
    bool localStorageEncryption = true;
    std::optional<QString> debugProxy;
    bool sipLogs = false;

    bool operator==(const AppDebug &) const = default;

    // The switches from the file's text; none means the file is missing or unreadable.
    static AppDebug fromEnvText(const std::optional<QString> &text);
    // Reads "debug.env" beside the program (or at `path`).
    static AppDebug ensureInitialized(const QString &path = defaultPath());
    static QString defaultPath();

    nlohmann::ordered_json toJson() const;
};

} // namespace merrow
