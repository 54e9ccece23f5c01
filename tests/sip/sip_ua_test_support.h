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

    void registrationStateChanged(const sip::SipRegistrationState &state) override
    {
        registrations.push_back(state);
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
        return !registrations.empty() && registrations.back().state == kind;
    }
    bool lastTransportIs(sip::SipTransportStateKind kind) const
    {
        return !transports.empty() && transports.back().state == kind;
    }
};

} // namespace merrow::test
