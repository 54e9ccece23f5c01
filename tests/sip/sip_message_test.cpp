#include "sip/sip_message.h"

#include "sip_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace merrow::sip;
using merrow::test::tortureMessage;

namespace {

struct TortureCase {
    const char *name;
    int status; // 0: valid; 400/505: a request to refuse with it; -1: dropped (no answer)
    std::function<void(const SipMessage &)> check;
};

std::vector<std::string_view> vias(const SipMessage &m)
{
    return m.headerValues(SipHeaderId::via);
}

const std::vector<TortureCase> &tortureCases()
{
    static const std::vector<TortureCase> cases = {
        {"wsinv", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.method(), "INVITE");
             EXPECT_EQ(m.requestUri(), "sip:vivekg@chair-dnrc.example.com;unknownparam");
             EXPECT_EQ(m.to()->tag(), "1918181833n");
             EXPECT_EQ(m.to()->uri.user, "vivekg");
             EXPECT_EQ(m.from()->displayName, "J Rosenberg \\\"");
             EXPECT_EQ(m.from()->tag(), "98asjd8");
             EXPECT_EQ(m.header(SipHeaderId::maxForwards), "0068");
             EXPECT_EQ(m.cseq()->number, 9u);
             EXPECT_EQ(m.cseq()->method, "INVITE");
             ASSERT_EQ(vias(m).size(), 3u);
             EXPECT_EQ(m.topVia()->host, "192.0.2.2");
             EXPECT_EQ(m.topVia()->transport, "UDP");
             EXPECT_EQ(m.topVia()->branch(), "390skdjuw");
             EXPECT_EQ(SipVia::parse(vias(m)[1])->branch(), "z9hG4bK9ikj8");
             EXPECT_EQ(SipVia::parse(vias(m)[2])->branch(), "z9hG4bK30239");
             EXPECT_EQ(m.header("newfangledheader"), "newfangled value   continued newfangled value");
             EXPECT_EQ(m.header(SipHeaderId::subject), "");
             auto contact = SipNameAddr::parse(m.header(SipHeaderId::contact));
             ASSERT_TRUE(contact);
             EXPECT_EQ(contact->displayName, "Quoted string \"\"");
             EXPECT_EQ(*findParam(contact->params, "q"), "0.33");
             EXPECT_EQ(*findParam(contact->params, "newparam"), "newvalue");
             EXPECT_EQ(m.body().size(), 150u);
         }},
        {"intmeth", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.method(), "!interesting-Method0123456789_*+`.%indeed'~");
             EXPECT_EQ(m.cseq()->number, 139122385u);
             EXPECT_EQ(m.from()->tag(), "_token~1'+`*%!-.");
             EXPECT_EQ(m.topVia()->branch(), "z9hG4bK-.!%66*_+`'~");
         }},
        {"esc01", 0,
         [](const SipMessage &m) {
             auto uri = SipUri::parse(m.requestUri());
             ASSERT_TRUE(uri);
             EXPECT_EQ(uri->userDecoded(), "sips:user@example.com");
             EXPECT_EQ(uri->host, "example.net");
             EXPECT_EQ(m.to()->uri.userDecoded(), "user");
             EXPECT_EQ(m.from()->uri.userDecoded(), "I have spaces");
             EXPECT_EQ(m.callId(), "esc01.239409asdfakjkn23onasd0-3234");
             EXPECT_EQ(m.header(SipHeaderId::contentType), "application/sdp");
         }},
        {"escnull", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.to()->uri.userDecoded(), std::string("null-\0-null", 11));
             EXPECT_EQ(m.headerValues(SipHeaderId::contact).size(), 2u);
             EXPECT_TRUE(m.body().empty());
         }},
        {"esc02", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.method(), "RE%47IST%45R");
             EXPECT_EQ(m.headerValues(SipHeaderId::contact).size(), 2u);
             EXPECT_EQ(m.header("C%6Fntact"), "<sip:alias2@host2.example.com>");
         }},
        {"lwsdisp", 0, [](const SipMessage &m) { EXPECT_EQ(m.from()->displayName, "caller"); }},
        {"longreq", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(vias(m).size(), 34u);
             EXPECT_EQ(m.topVia()->host, "sip33.example.com");
             EXPECT_EQ(m.to()->uri.user, std::string(300, 'a'));
             EXPECT_EQ(m.body().size(), 150u);
         }},
        {"dblreq", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.method(), "REGISTER");
             EXPECT_TRUE(m.body().empty());
         }},
        {"semiuri", 0,
         [](const SipMessage &m) {
             auto uri = SipUri::parse(m.requestUri());
             ASSERT_TRUE(uri);
             EXPECT_EQ(uri->user, "user;par=u%40example.net");
             EXPECT_EQ(uri->host, "example.com");
             EXPECT_TRUE(uri->params.empty());
             EXPECT_EQ(m.headerValues(SipHeaderId::accept).size(), 6u);
         }},
        {"transports", 0,
         [](const SipMessage &m) {
             std::vector<std::string> transports;
             for (auto v : vias(m))
                 transports.push_back(SipVia::parse(v)->transport);
             EXPECT_EQ(transports, (std::vector<std::string>{"UDP", "SCTP", "TLS", "UNKNOWN", "TCP"}));
         }},
        {"mpart01", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.method(), "MESSAGE");
             EXPECT_NE(m.body().find("--boundary42--"), std::string_view::npos);
         }},
        {"unreason", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.status(), 200);
             EXPECT_EQ(m.reason().substr(0, 14), "= 2**3 * 5**2 ");
             EXPECT_EQ(m.body().size(), 150u);
         }},
        {"noreason", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.status(), 100);
             EXPECT_EQ(m.reason(), "");
         }},
        {"badbranch", 0, [](const SipMessage &m) { EXPECT_EQ(m.topVia()->branch(), "z9hG4bK"); }},
        {"unksm2", 0,
         [](const SipMessage &m) {
             EXPECT_EQ(m.to()->uri.scheme, "isbn");
             EXPECT_EQ(m.from()->uri.scheme, "http");
             EXPECT_EQ(SipNameAddr::parse(m.header(SipHeaderId::contact))->uri.opaque, "John_Smith");
         }},
        {"unkscm", 0,
         [](const SipMessage &m) { EXPECT_EQ(SipUri::parse(m.requestUri())->scheme, "nobodyknowsthisscheme"); }},
        {"novelsc", 0, [](const SipMessage &m) { EXPECT_EQ(SipUri::parse(m.requestUri())->scheme, "soap.beep"); }},
        {"bext01", 0, [](const SipMessage &m) { EXPECT_EQ(m.headerValues(SipHeaderId::require).size(), 2u); }},
        {"zeromf", 0, [](const SipMessage &m) { EXPECT_EQ(m.header(SipHeaderId::maxForwards), "0"); }},
        {"cparam01", 0,
         [](const SipMessage &m) {
             auto contact = SipNameAddr::parse(m.header(SipHeaderId::contact));
             ASSERT_TRUE(contact);
             EXPECT_TRUE(contact->uri.params.empty());
             EXPECT_TRUE(hasParam(contact->params, "unknownparam"));
         }},
        {"cparam02", 0,
         [](const SipMessage &m) {
             auto contact = SipNameAddr::parse(m.header(SipHeaderId::contact));
             ASSERT_TRUE(contact);
             EXPECT_TRUE(hasParam(contact->uri.params, "unknownparam"));
             EXPECT_TRUE(contact->params.empty());
         }},
        {"regescrt", 0,
         [](const SipMessage &m) {
             auto contact = SipNameAddr::parse(m.header(SipHeaderId::contact));
             ASSERT_TRUE(contact);
             ASSERT_EQ(contact->uri.headers.size(), 1u);
             EXPECT_EQ(contact->uri.headers[0].first, "Route");
         }},
        {"inv2543", 0, [](const SipMessage &m) { EXPECT_TRUE(m.topVia()->branch().empty()); }},
        {"baddate", 0, [](const SipMessage &m) { EXPECT_EQ(m.header("Date"), "Fri, 01 Jan 2010 16:00:00 EST"); }},
        // Requests to refuse.
        {"badinv01", 400, nullptr},
        {"clerr", 400, nullptr},
        {"ncl", 400, nullptr},
        {"scalar02", 400, nullptr},
        {"quotbal", 400, nullptr},
        {"ltgtruri", 400, nullptr},
        {"lwsruri", 400, nullptr},
        {"lwsstart", 400, nullptr},
        {"trws", 400, nullptr},
        {"escruri", 400, nullptr},
        {"regbadct", 400, nullptr},
        {"badaspec", 400, nullptr},
        {"baddn", 400, nullptr},
        {"badvers", 505, nullptr},
        {"mismatch01", 400, nullptr},
        {"mismatch02", 400, nullptr},
        {"insuf", 400, nullptr},
        {"multi01", 400, nullptr},
        {"mcl01", 400, nullptr},
        // Responses that are dropped.
        {"scalarlg", -1, nullptr},
        {"bigcode", -1, nullptr},
    };
    return cases;
}

} // namespace

class SipTorture : public ::testing::TestWithParam<TortureCase> {};

TEST_P(SipTorture, ParsesOrRefusesAsTheRfcSays)
{
    const TortureCase &c = GetParam();
    const std::string data = tortureMessage(c.name);
    ASSERT_FALSE(data.empty()) << "missing message file " << c.name;
    SipParseResult result = SipMessage::parse(data);
    if (c.status == 0) {
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
        c.check(*result.message);
        // What we write out reads back the same.
        SipParseResult again = SipMessage::parse(result.message->serialize());
        ASSERT_TRUE(again.ok()) << again.error;
        EXPECT_EQ(again.message->headers().size(),
                  result.message->headers().size() + (result.message->hasHeader(SipHeaderId::contentLength) ? 0 : 1));
        EXPECT_EQ(again.message->body(), result.message->body());
    } else if (c.status > 0) {
        EXPECT_FALSE(result.ok());
        ASSERT_TRUE(result.message.has_value()) << c.name << ": " << result.error;
        EXPECT_TRUE(result.message->isRequest());
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.error;
    } else {
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.message.has_value() && result.status == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rfc4475, SipTorture, ::testing::ValuesIn(tortureCases()),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(SipUriEscaping, EscapesAndUnescapesByTable)
{
    struct Row {
        std::string plain;
        std::string escaped;
    };
    const Row rows[] = {
        {"alice", "alice"},
        {"+7 (495) 123-45-67", "+7%20(495)%20123-45-67"},
        {"a@b", "a%40b"},
        {"semi;colon?and/slash", "semi;colon?and/slash"},
        {"100%", "100%25"},
        {"quote\"<>", "quote%22%3C%3E"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"\xd0\xbf", "%D0%BF"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(sipEscapeUser(row.plain), row.escaped);
        EXPECT_EQ(sipUnescape(row.escaped), row.plain);
    }
    for (const char *bad : {"%", "%4", "%zz", "ab%g1"})
        EXPECT_FALSE(sipUnescape(bad).has_value()) << bad;
}

TEST(SipUriParse, SplitsPartsAndRejectsMalformedUris)
{
    auto uri = SipUri::parse("sips:alice:pw@[2001:db8::1]:5071;transport=ws;lr?Subject=hi&Priority=urgent");
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme, "sips");
    EXPECT_EQ(uri->user, "alice");
    EXPECT_EQ(uri->password, "pw");
    EXPECT_EQ(uri->host, "[2001:db8::1]");
    EXPECT_EQ(uri->port, 5071);
    EXPECT_EQ(*findParam(uri->params, "TRANSPORT"), "ws");
    EXPECT_TRUE(hasParam(uri->params, "lr"));
    EXPECT_EQ(uri->headers.size(), 2u);
    EXPECT_EQ(uri->toString(), "sips:alice:pw@[2001:db8::1]:5071;transport=ws;lr?Subject=hi&Priority=urgent");

    for (const char *bad : {"", "sip:", "sip:@host", "sip:user@", "sip:user@host:0", "sip:user@host:70000",
                            "sip:user@host:12a", "sip:us er@host", "sip:user@ho st", "sip:user@[::1", "sip:a%zz@h",
                            "1sip:user@host", "sip:user@host;=x", "sip:user@host?", "sip:user@host?noequals"})
        EXPECT_FALSE(SipUri::parse(bad).has_value()) << bad;
}

TEST(SipNameAddrParse, ReadsDisplayNamesAndHeaderParameters)
{
    auto a = SipNameAddr::parse(R"("Bob \"B\"" <sip:bob@example.com;transport=ws>;tag=abc;expires=60)");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->displayName, "Bob \"B\"");
    EXPECT_EQ(a->uri.user, "bob");
    EXPECT_EQ(a->tag(), "abc");
    EXPECT_EQ(*findParam(a->params, "expires"), "60");
    EXPECT_TRUE(hasParam(a->uri.params, "transport"));
    auto again = SipNameAddr::parse(a->toString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->displayName, a->displayName);
    EXPECT_EQ(again->tag(), "abc");

    EXPECT_TRUE(SipNameAddr::parse("*")->wildcard);
    for (const char *bad : {"\"open <sip:a@b>", "<sip:a@b", "< sip:a@b>", "Bell, A <sip:a@b>", "sip:a@b?x=y", ""})
        EXPECT_FALSE(SipNameAddr::parse(bad).has_value()) << bad;
}

TEST(SipMessageBuild, SerialisesWithComputedContentLength)
{
    SipMessage m = SipMessage::makeRequest("MESSAGE", "sip:bob@example.com");
    m.addHeader("Via", "SIP/2.0/WSS abc.invalid;branch=z9hG4bKx");
    m.addHeader("From", "<sip:alice@example.com>;tag=1");
    m.addHeader("To", "<sip:bob@example.com>");
    m.addHeader("Call-ID", "c1");
    m.addHeader("CSeq", "1 MESSAGE");
    m.addHeader("Content-Length", "999");
    m.setBody("hello", "text/plain");
    const std::string text = m.serialize();
    EXPECT_NE(text.find("Content-Length: 5\r\n\r\nhello"), std::string::npos);
    EXPECT_EQ(text.find("999"), std::string::npos);
    auto parsed = SipMessage::parse(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.message->body(), "hello");
    // Copies own their text.
    SipMessage copy = *parsed.message;
    parsed.message.reset();
    EXPECT_EQ(copy.callId(), "c1");
    copy.prependHeader("Via", "SIP/2.0/WSS top.invalid;branch=z9hG4bKtop");
    EXPECT_EQ(copy.topVia()->host, "top.invalid");
    EXPECT_EQ(copy.headerValues(SipHeaderId::via).size(), 2u);
}

TEST(SipMessageBuild, CopiesStandAloneOnceTheOriginalIsGone)
{
    // Parsed text, text added after parsing and a built message's own parts: a copy, a copy of the
    // copy, one assigned over another message and one moved all read and write as the original did.
    const std::string invite = "INVITE sip:bob@example.com SIP/2.0\r\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bKa\r\n"
                               "From: <sip:alice@example.com>;tag=1\r\nTo: <sip:bob@example.com>\r\n"
                               "Call-ID: c2\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n"
                               "Content-Length: 4\r\n\r\nv=0\n";
    auto parsed = SipMessage::parse(invite);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    auto original = std::make_unique<SipMessage>(*parsed.message);
    original->setHeader("Contact", "<sip:alice@a.invalid>");
    original->prependHeader("Via", "SIP/2.0/WSS b.invalid;branch=z9hG4bKb");
    auto built = std::make_unique<SipMessage>(makeResponseTo(*original, 180, {}, "t9"));
    const std::string originalText = original->serialize();
    const std::string builtText = built->serialize();

    SipMessage copy = *original;
    SipMessage copyOfCopy = copy;
    SipMessage assigned = *built;
    assigned = copy;
    SipMessage response = *built;
    SipMessage moved = std::move(response);
    parsed.message.reset();
    original.reset();
    built.reset();

    for (const SipMessage *m : {&copy, &copyOfCopy, &assigned})
        EXPECT_EQ(m->serialize(), originalText);
    EXPECT_EQ(moved.serialize(), builtText);
    EXPECT_EQ(moved.to()->tag(), "t9");
    copy.setBody({});
    copy.addHeader("Subject", "after");
    const SipMessage bodiless = copy;
    EXPECT_EQ(bodiless.body(), "");
    EXPECT_EQ(bodiless.header("Subject"), "after");
    EXPECT_EQ(bodiless.topVia()->host, "b.invalid");
    EXPECT_EQ(copyOfCopy.body(), "v=0\n");
}

TEST(SipMessageParse, SurvivesHostileInput)
{
    const std::string valid = tortureMessage("lwsdisp");
    ASSERT_FALSE(valid.empty());
    // Truncated at every length: never valid, never a crash.
    for (std::size_t n = 0; n + 4 < valid.size(); ++n)
        EXPECT_FALSE(SipMessage::parse(valid.substr(0, n)).ok()) << n;
    // Garbage after the body is discarded.
    auto withGarbage = SipMessage::parse(valid + "\x01\x02garbage\r\n\r\nINVITE x");
    ASSERT_TRUE(withGarbage.ok());
    EXPECT_TRUE(withGarbage.message->body().empty());
    // A header line of 100,000 characters is read (and bounded by the message limit).
    std::string longLine = valid;
    longLine.insert(valid.find("\r\n") + 2, "X-Long: " + std::string(100'000, 'x') + "\r\n");
    auto longResult = SipMessage::parse(longLine);
    ASSERT_TRUE(longResult.ok()) << longResult.error;
    EXPECT_EQ(longResult.message->header("X-Long").size(), 100'000u);
    // One megabyte is refused outright.
    EXPECT_FALSE(SipMessage::parse(std::string(1024 * 1024, 'A')).message.has_value());
    // Too many headers.
    std::string many = valid;
    std::string extra;
    for (int i = 0; i < 300; ++i)
        extra += "X-" + std::to_string(i) + ": v\r\n";
    many.insert(valid.find("\r\n") + 2, extra);
    EXPECT_FALSE(SipMessage::parse(many).ok());
    // Binary noise.
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919) & 0xff);
    EXPECT_FALSE(SipMessage::parse(noise).ok());
    EXPECT_FALSE(SipMessage::parse("\r\n\r\n").message.has_value());
}

TEST(SipMessageResponse, CopiesTheTransactionHeadersAndAddsATag)
{
    auto request = SipMessage::parse(tortureMessage("lwsdisp"));
    ASSERT_TRUE(request.ok());
    SipMessage response = makeResponseTo(*request.message, 200, {}, "totag1");
    EXPECT_EQ(response.status(), 200);
    EXPECT_EQ(response.reason(), "OK");
    EXPECT_EQ(response.callId(), "lwsdisp.1234abcd@funky.example.com");
    EXPECT_EQ(response.to()->tag(), "totag1");
    EXPECT_EQ(response.from()->tag(), "323");
    EXPECT_EQ(response.cseq()->number, 60u);
    EXPECT_EQ(makeResponseTo(*request.message, 100, {}, "t").to()->tag(), "");
}
