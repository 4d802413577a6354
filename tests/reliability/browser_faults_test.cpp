// Faults around the Linux build's browser: start-page servers that stall,
// break off, answer nonsense or send a page of many megabytes, and the
// browser's own helper processes killed while the page is shown. Through
// each, the launcher keeps running, its one window keeps its place, size
// and shape, and the close button ends the run with 0.
#include <signal.h>

#include <ostream>
#include <random>

#include "reliability.h"

namespace e2e::reliability {
namespace {

// A page promised at this length and never sent whole.
constexpr size_t kPromised = 200'000;

// The first `n` bytes of a long page.
std::string PageStart(size_t n) {
    std::string s = "<!DOCTYPE html><html><body>";
    while (s.size() < n) s += "<p>Vellmoor</p>\n";
    return s.substr(0, n);
}

// Bytes of no protocol at all, the same on every run.
std::string RandomBytes(size_t n) {
    std::mt19937 random(7);
    std::string junk(n, '\0');
    for (char& ch : junk) ch = static_cast<char>(random());
    return junk;
}

// `megabytes` of paragraphs of text, sent as one page.
void SendHugePage(Connection& c, PageServer& server, int megabytes) {
    const std::string line(1023, 'v');
    std::string block;
    while (block.size() < (1u << 20)) block += "<p>" + line + "</p>\n";
    const std::string open = "<!DOCTYPE html><html><body>", close = "</body></html>";
    const size_t length = open.size() + block.size() * size_t(megabytes) + close.size();
    if (!c.Send(HttpHead(length) + open)) return;
    for (int i = 0; i < megabytes; ++i) {
        if (!c.Send(block)) return;
        server.bytesSent() += static_cast<long long>(block.size());
    }
    if (c.Send(close)) server.MarkDelivered();
}

struct Fault {
    const char* name;
    PageServer::Answer answer;
    Millis deliveryTimeout = kStartTimeout;
};

const Fault kFaults[] = {
    {"StallsBeforeAnswering",
     [](Connection& c, PageServer& s) {
         s.MarkDelivered();
         c.Hold();
     }},
    {"StallsMidBody",
     [](Connection& c, PageServer& s) {
         if (c.Send(HttpHead(kPromised) + PageStart(kPromised / 4))) s.MarkDelivered();
         c.Hold();
     }},
    {"ClosesMidBody", PageServer::Sending(HttpHead(kPromised) + PageStart(kPromised / 2))},
    {"ResetsMidBody",
     [](Connection& c, PageServer& s) {
         if (c.Send(HttpHead(kPromised) + PageStart(kPromised / 2))) s.MarkDelivered();
         std::this_thread::sleep_for(200ms);
         c.Reset();
     }},
    {"ResetsBeforeAnswering",
     [](Connection& c, PageServer& s) {
         c.Reset();
         s.MarkDelivered();
     }},
    {"MalformedStatusLine", PageServer::Sending("HTTP/1.1 two hundred OK\r\nContent-Length: 5\r\n\r\nhello")},
    {"ContradictoryLengths",
     PageServer::Sending("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 9000\r\n"
                         "Content-Type: text/html\r\n\r\nhello")},
    {"MalformedChunks",
     PageServer::Sending("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n\r\n"
                         "zz\r\n<p>Vellmoor</p>\r\n-5\r\n\r\n")},
    {"EndlessHeader",
     [](Connection& c, PageServer& s) {
         if (!c.Send("HTTP/1.1 200 OK\r\nX-Filler: ")) return;
         const std::string filler(1 << 16, 'a');
         for (int i = 0; i < 128; ++i)  // 8 MB in one header line, never ended
             if (!c.Send(filler)) break;
         s.MarkDelivered();
     }},
    {"NotHttp", PageServer::Sending(RandomBytes(64 * 1024))},
    {"HugePage", [](Connection& c, PageServer& s) { SendHugePage(c, s, 48); }, 90s},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class BrowserFaultLinux : public ::testing::TestWithParam<Fault> {};

TEST_P(BrowserFaultLinux, LauncherKeepsItsWindowAndClosesWithZero) {
    PageServer server(GetParam().answer);
    LauncherRun run(Target::Linux);
    ASSERT_TRUE(run.EnterGame());
    ASSERT_TRUE(PollUntil([&] { return server.Delivered(); }, GetParam().deliveryTimeout, 20ms))
        << "the fault was not delivered (" << server.RootRequests() << " requests for /, "
        << server.bytesSent() << " bytes of the page sent)\nlauncher stderr:\n"
        << run.app().Stderr();
    EXPECT_TRUE(run.KeepsShowingOnly(kGameGeometry, GameKept(), 2s));
    EXPECT_TRUE(run.CloseEndsWithZero());
}

INSTANTIATE_TEST_SUITE_P(Faults, BrowserFaultLinux, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The browser's helper processes, by the kernel's short names.
struct Helper {
    const char* test;
    const char* process;
};

void PrintTo(const Helper& h, std::ostream* os) { *os << h.process; }

class BrowserHelperKilledLinux : public ::testing::TestWithParam<Helper> {};

TEST_P(BrowserHelperKilledLinux, LauncherKeepsItsWindowAndClosesWithZero) {
    PageServer server(PageServer::Sending(HttpOk(FlatPage())));
    LauncherRun run(Target::Linux);
    ASSERT_TRUE(run.EnterGame());
    const int cx = kViewport.x + kViewport.width / 2, cy = kViewport.y + kViewport.height / 2;
    ASSERT_TRUE(PollUntil([&] { return run.GamePixel(cx, cy) == kPageColour; }, kStartTimeout, 50ms))
        << "the page is not shown";

    std::vector<pid_t> victims;
    for (const ProcessEntry& p : Descendants(run.app().pid()))
        if (p.name == GetParam().process) victims.push_back(p.pid);
    ASSERT_FALSE(victims.empty()) << "no process " << GetParam().process << " under the launcher";
    for (pid_t pid : victims) ASSERT_EQ(kill(pid, SIGKILL), 0) << pid;
    EXPECT_TRUE(PollUntil(
        [&] {
            for (const ProcessEntry& p : Descendants(run.app().pid()))
                for (pid_t v : victims)
                    if (p.pid == v && p.state != 'Z') return false;
            return true;
        },
        kStepTimeout))
        << "the killed process is still there";

    EXPECT_TRUE(run.KeepsShowingOnly(kGameGeometry, GameKept(), 2s));
    EXPECT_TRUE(run.CloseEndsWithZero());
}

INSTANTIATE_TEST_SUITE_P(Helpers, BrowserHelperKilledLinux,
                         ::testing::Values(Helper{"WebContent", "WebKitWebProces"},
                                           Helper{"Network", "WebKitNetworkPr"}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace e2e::reliability
