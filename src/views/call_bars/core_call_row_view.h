#pragma once

#include "views/call_bars/call_bar_parts_view.h"
#include "bloc/voip/voip_state.h"

#include <functional>
#include <memory>

namespace merrow {

class PhoneButton;

// One call as a row: the held call under the bars, and every row of the list of calls. Yellow
// while on hold, else blue for a call ringing in and green for the others; the name, a status,
// "Transfer" for a held call, answer for a call ringing in, and hang-up. A tap switches to the call.
class CoreCallRowView : public CallBarFrame {
    Q_OBJECT
public:
    struct Actions {
        // Closes the list of calls when it is open.
        std::function<void()> closeSheet;
        // The widget the transfer notice is shown over.
        QWidget *noticeContext = nullptr;
    };

    CoreCallRowView(CallBarContext context, Actions actions, QWidget *parent = nullptr);

    // Shows `call` as it is now in `state`.
    void render(const VoIPState &state, std::shared_ptr<ExtendedCall> call);
    const std::shared_ptr<ExtendedCall> &call() const { return m_call; }

    ElidedLabel *secondLine() const { return subtitle(); }
    ElidedLabel *status() const { return m_status; }
    TransferCallButton *transfer() const { return m_transfer; }
    PhoneButton *answer() const { return m_answer; }
    PhoneButton *hangUp() const { return m_hangUp; }

private:
    void applyWidth(double width);
    void transferToActive();
    void answerCall();
    void switchToCall();

    CallBarContext m_context;
    Actions m_actions;
    std::shared_ptr<ExtendedCall> m_call;
    double m_width = 400;
    ElidedLabel *m_status = nullptr;
    TransferCallButton *m_transfer = nullptr;
    PhoneButton *m_answer = nullptr;
    PhoneButton *m_hangUp = nullptr;
};

} // namespace merrow
