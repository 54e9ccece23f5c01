/*
 * Turns a user agent's callbacks into lists that a test can check. Each callback keeps the full
 * value in a list of its own and adds a short text to the shared `events`, which shows the order
 * across calls, registrations, transport changes and messages. The helpers only read these lists,
 * and nothing here clears them.
 */
#pragma once

#include "sip/sip_user_agent.h"

#include <vector>

namespace merrow::test {

// Records every event a user agent reports, in order.
struct RecordingSipListener : sip::SipUaListener {
    std::vector<std::string> events;
    std::vector<sip::SipTransportState> transports;
    std::vector<sip::SipRegistrationState> registrations;
    std::vector<sip::SipMessage> messages;
    std::vector<sip::SipCallEvent> callEvents;

    void callStateChanged(const sip::SipCallEvent &event) override
    {
        callEvents.push_back(event);
        events.push_back("call:" + sip::toString(event.state.state).toStdString());
    }
    // "state/originator/status" of every report about one call (all calls when null).
    std::vector<std::string> callStates(sip::SipCall *call = nullptr) const
    {
        std::vector<std::string> out;
        for (const auto &e : callEvents)
            if (!call || e.call == call)
                out.push_back(sip::toString(e.state.state).toStdString() + "/"
                              + sip::toString(e.state.originator).toStdString() + "/"
                              + std::to_string(e.state.statusCode));
        return out;
    }
    // The pointer is kept as reported and not owned, so the call must still exist when a test uses
    // it.
    sip::SipCall *lastCall() const { return callEvents.empty() ? nullptr : callEvents.back().call; }
    // Looks through the whole history, so a state the call has since left still counts. A null
    // call matches any call.
    bool hasCallState(sip::SipCall *call, sip::SipCallStateKind kind) const
    {
        for (const auto &e : callEvents)
            if ((!call || e.call == call) && e.state.state == kind)
                return true;
        return false;
    }

    void registrationStateChanged(const sip::SipRegistrationState &state) override
    {
        registrations.push_back(state);
        // The status code is part of the text, so failures with 403 and 503 stay distinct.
        events.push_back("registration:" + sip::toString(state.state).toStdString() + ":"
                         + std::to_string(state.statusCode));
    }
    void transportStateChanged(const sip::SipTransportState &state) override
    {
        transports.push_back(state);
        events.push_back("transport:" + sip::toString(state.state).toStdString());
    }
    void onNewMessage(const sip::SipMessage &request) override
    {
        messages.push_back(request);
        events.push_back("message");
    }

    int count(sip::SipRegistrationStateKind kind) const
    {
        int n = 0;
        for (const auto &r : registrations)
            n += r.state == kind ? 1 : 0;
        return n;
    }
    bool lastRegistrationIs(sip::SipRegistrationStateKind kind) const
    {
        // False before the first report, so a wait on this does not end early.
        return !registrations.empty() && registrations.back().state == kind;
    }
    bool lastTransportIs(sip::SipTransportStateKind kind) const
    {
        return !transports.empty() && transports.back().state == kind;
    }
};

} // namespace merrow::test
