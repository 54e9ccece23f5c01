// Messages parsed per second: a 700-byte INVITE with an SDP body, through our SIP parser and, when
// Debian's libre-dev is installed, through libre's parser in the same binary; prints the ratio.
#include "sip/sip_message.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#ifdef MERROW_HAVE_LIBRE
extern "C" {
#include <re.h>
}
#endif

namespace {

// Measures how many copies of one INVITE each parser handles per second. Both benchmarks read the
// same bytes from message(), so their rates can be compared. The reporter picks the rates out of
// the finished runs by benchmark name, and main divides one by the other once all runs are over.
// Without libre in the build, or when either rate is absent, no ratio is printed.
std::string inviteWithSdp()
{
    const std::string sdp = "v=0\r\n"
                            "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
                            "s=-\r\n"
                            "t=0 0\r\n"
                            "m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"
                            "c=IN IP4 0.0.0.0\r\n"
                            "a=ice-ufrag:8hhY\r\n"
                            "a=ice-pwd:asd88fgpdd777uzjYhagZg\r\n"
                            "a=mid:0\r\n"
                            "a=sendrecv\r\n"
                            "a=rtpmap:111 opus/48000/2\r\n"
                            "a=rtpmap:101 telephone-event/48000\r\n";
    // The body is built first because Content-Length must state its exact size. The empty line
    // after that header separates the headers from the body.
    std::string msg = "INVITE sip:bob@sip.example.com:5071 SIP/2.0\r\n"
                      "Via: SIP/2.0/WSS k2g7d4m1x9qa.invalid;branch=z9hG4bK8271934;rport\r\n"
                      "Max-Forwards: 69\r\n"
                      "To: <sip:bob@sip.example.com:5071>\r\n"
                      "From: \"alice\" <sip:alice@sip.example.com:5071>;tag=r8s6mhq2kc\r\n"
                      "Call-ID: 4q0kfd3rm91lq7sb2tqv\r\n"
                      "CSeq: 8245 INVITE\r\n"
                      "Contact: <sip:alice@sip.example.com:5071;transport=ws;ob>\r\n"
                      "Supported: timer,ice,replaces,outbound\r\n"
                      "User-Agent: JsSIP L Merrow Desk 1.0.0 main abcdef1\r\n"
                      "Content-Type: application/sdp\r\n"
                      "Content-Length: "
        + std::to_string(sdp.size()) + "\r\n\r\n";
    return msg + sdp;
}

const std::string &message()
{
    // Built on the first call and kept until the program ends, so the reference stays valid and no
    // benchmark pays for building it after main has printed the size.
    static const std::string m = inviteWithSdp();
    return m;
}

void BM_MerrowParse(benchmark::State &state)
{
    const std::string &data = message();
    for (auto _ : state) {
        auto result = merrow::sip::SipMessage::parse(data);
        if (!result.ok()) {
            state.SkipWithError("our parser refused the message");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    // This call produces the items_per_second counter that RatioReporter looks for; without it
    // there would be no ratio.
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(data.size());
}
BENCHMARK(BM_MerrowParse);

#ifdef MERROW_HAVE_LIBRE
void BM_LibreParse(benchmark::State &state)
{
    const std::string &data = message();
    for (auto _ : state) {
        // libre decodes from its own buffer type, so its time includes an allocation and a copy of
        // the message in each iteration, besides the parsing.
        struct mbuf *mb = mbuf_alloc(data.size());
        mbuf_write_mem(mb, reinterpret_cast<const uint8_t *>(data.data()), data.size());
        // Writing leaves the position at the end of the data, and decoding starts from the
        // position, so it is set back to the start.
        mb->pos = 0;
        struct sip_msg *msg = nullptr;
        const int err = sip_msg_decode(&msg, mb);
        if (err) {
            mem_deref(mb);
            state.SkipWithError("libre refused the message");
            break;
        }
        benchmark::DoNotOptimize(msg);
        // libre objects are reference counted. Both references are dropped in each iteration, or
        // memory would grow with the iteration count.
        mem_deref(msg);
        mem_deref(mb);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibreParse);
#endif

// Prints the usual table and remembers each benchmark's rate for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("message: %zu bytes\n", message().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.rates.find("BM_MerrowParse");
    const auto libre = reporter.rates.find("BM_LibreParse");
    // The last condition protects the division. Rates of 900,000 and 500,000 messages per second
    // print as 1.80x.
    if (ours != reporter.rates.end() && libre != reporter.rates.end() && libre->second > 0)
        std::printf("merrow/libre parse rate: %.2fx (goal: at least 1.5x)\n", ours->second / libre->second);
    else
        std::printf("libre not measured (install libre-dev for the comparison)\n");
    benchmark::Shutdown();
    return 0;
}
