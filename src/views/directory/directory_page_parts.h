#pragma once

#include "views/call_view_context.h"
#include "views/tessar_info/tessar_info_view.h"

#include <QStackedWidget>

#include <functional>

namespace merrow {

// What the rows of the call history and the site visitors reach: the call controller and the pages
// over the main page, the clipboard and the caller-information page.
struct DirectoryRowActions {
    CallViewContext context;
    std::function<void(const QString &text)> setClipboard;
    std::function<void(const TessarInfoArgs &args)> openTessarInfo;
};

// The three faces of a list page: the loading view, the error page (its button reloads) and the
// page's content. A new error state also shows its message once in a snack bar, after the frame
// with the error page is drawn.
class DirectoryStatePages : public QStackedWidget {
    Q_OBJECT
public:
    DirectoryStatePages(std::function<void()> reload, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QWidget *loadingPage() const { return m_loading; }
    QWidget *errorPage() const { return m_error; }
    void showLoading();
    void showContent();
    void showError();
    // The message of a new error state, once.
    void announceError(const QString &message);

private:
    QWidget *m_loading;
    QWidget *m_error;
    QWidget *m_content = nullptr;
};

// The row menu of the call history and the site visitors: "Call", "Send SMS", the caller
// information ("Tessarin info", or "No tessarin info" when there is no client id; disabled without
// one unless `infoAlwaysEnabled`) and "Copy" (the cleared number, with its snack bar over `context`).
struct DirectoryRowMenu {
    QString number;        // called and given to the SMS chat and the caller information
    QString clientId;      // the web client id, may be empty
    QString clearedNumber; // what "Copy" puts on the clipboard
    bool infoAlwaysEnabled = false;
    std::function<void()> call;
};
void openDirectoryRowMenu(QWidget *anchor, QRect area, QWidget *context, const DirectoryRowActions &actions,
                          const DirectoryRowMenu &menu);

} // namespace merrow
