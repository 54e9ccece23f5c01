#pragma once

#include "views/call_bars/call_bar_parts_view.h"
#include "bloc/voip/voip_state.h"

#include <memory>

namespace merrow {

class PhoneButton;

// The green bar of the active call while it is placed or in conversation: the caller's name, the
// duration (or "Calling..." before the answer) and a hang-up button. A tap on it opens the call
// screen from the main page.
class CoreCallBarView : public CallBarFrame {
    Q_OBJECT
public:
    explicit CoreCallBarView(CallBarContext context, QWidget *parent = nullptr);

    // Shows the active call of `state`; false (and nothing shown) when it has no bar.
    bool render(const VoIPState &state);

    PhoneButton *hangUp() const { return m_hangUp; }

private:
    CallBarContext m_context;
    std::shared_ptr<ExtendedCall> m_call;
    PhoneButton *m_hangUp = nullptr;
};

} // namespace merrow
