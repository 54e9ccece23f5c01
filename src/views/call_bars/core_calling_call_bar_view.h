#pragma once

#include "views/call_bars/call_bar_parts_view.h"
#include "bloc/voip/voip_state.h"

#include <memory>
#include <optional>

namespace merrow {

class PhoneButton;

// The bar of the call ringing: blue for a call ringing in (with an answer button), green for one we
// placed; the caller's name, what it is waiting for and for how long, and a hang-up button. A tap
// switches to the call. A call just started from a link brings up the call screen.
class CoreCallingCallBarView : public CallBarFrame {
    Q_OBJECT
public:
    explicit CoreCallingCallBarView(CallBarContext context, QWidget *parent = nullptr);

    // Shows the first ringing call of `state`; false (and nothing shown) when there is none to show.
    bool render(const VoIPState &state);

    PhoneButton *answer() const { return m_answer; }
    PhoneButton *hangUp() const { return m_hangUp; }

private:
    void openCallViewForDeepLink(const VoIPState &state);

    CallBarContext m_context;
    std::shared_ptr<ExtendedCall> m_call;
    // The state that last brought up the call screen: a second look at it must not open another.
    std::optional<VoIPState> m_deepLinkState;
    double m_width = 400;
    PhoneButton *m_answer = nullptr;
    PhoneButton *m_hangUp = nullptr;
};

} // namespace merrow
