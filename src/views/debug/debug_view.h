#pragma once

#include "bloc/debug/debug_bloc.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTabWidget;

namespace merrow {

// Everything the debug page shows besides the records.
struct DebugViewData {
    bool debugMode = false;             // AppDebug::qelDebug
    Json debugConfig = Json::object();  // AppDebug::toJson()
    std::optional<QString> logFilePath; // AppLogs::logFilePath()
};

struct DebugViewActions {
    std::function<void()> back; // the app bar's back arrow; none: no arrow
    // "Throw test exception"; by default reports a test exception as uncaught (DebugView::throwTestException).
    std::function<void()> throwTestException;
};

// The debug page. Outside debug mode it is an empty page. In debug mode: an app bar "Debug" with
// a menu holding "Throw test exception", and four icon tabs (user, settings, build information,
// debug configuration with the log file) of key/value cards with selectable values. Passwords,
// tokens and keys are masked.
class DebugView : public QWidget {
    Q_OBJECT
public:
    static QString routeName() { return QStringLiteral("DebugView"); }
    // `bloc` may be null outside debug mode; the view does not own it.
    DebugView(DebugViewData data, DebugBloc *bloc, DebugViewActions actions = {}, QWidget *parent = nullptr);

    // The tabs, or null outside debug mode.
    QTabWidget *tabs() const { return m_tabs; }
    // Triggers the menu item "Throw test exception".
    void triggerTestException();

    // Reports the exception "Test exception from debug" to error reporting as an uncaught error.
    static void throwTestException();
    // The lines of one object: its top-level keys in order with their values' text, secrets masked.
    static std::vector<std::pair<QString, QString>> lines(const std::optional<Json> &object);
    // The JSON with every password, token and key value replaced by "***".
    static Json masked(const Json &json);

private:
    QWidget *page(const std::vector<std::pair<QString, QString>> &lines, const std::optional<QString> &logFile,
                  bool withLogFile);
    DebugViewActions m_actions;
    QTabWidget *m_tabs = nullptr;
};

} // namespace merrow
