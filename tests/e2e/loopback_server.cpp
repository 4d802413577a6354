#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace e2e {

// Each extra header must end in CRLF, because the Connection line follows it directly.
std::string HttpHead(std::size_t length, const std::string& extraHeaders) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           extraHeaders + "Connection: close\r\n\r\n";
}

std::string HttpOk(const std::string& body, const std::string& extraHeaders) {
    return HttpHead(body.size(), extraHeaders) + body;
}

const char kHttpNotFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

namespace {

// The target in a request line, or empty.
std::string TargetOf(const std::string& line) {
    const size_t sp = line.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from 4 give "/a"; with
    // fewer than two spaces the result is empty.
    const size_t end = sp == std::string::npos ? sp : line.find(' ', sp + 1);
    return end == std::string::npos ? "" : line.substr(sp + 1, end - sp - 1);
}

}  // namespace

// ---- Connection ----------------------------------------------------------------

Connection::Connection(int fd, std::string requestLine, const std::atomic<bool>& stop)
    : fd_(fd), requestLine_(std::move(requestLine)), stop_(stop) {}

Connection::~Connection() {
    if (fd_ >= 0) close(fd_);
}

std::string Connection::path() const { return TargetOf(requestLine_); }

bool Connection::Send(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        if (stop_ || fd_ < 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        // MSG_NOSIGNAL turns a peer that has hung up into an error return; otherwise SIGPIPE would
        // end the process. A partial send only advances the offset.
        const ssize_t n = send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Keeps the connection open without sending until the server stops.
void Connection::Hold() {
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void Connection::Reset() {
    if (fd_ < 0) return;
    // Linger on with zero seconds makes close send a TCP reset instead of an orderly end.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd_);
    // Keeps the destructor from closing the descriptor twice and makes a later Send return false.
    fd_ = -1;
}

// ---- LoopbackServer ------------------------------------------------------------

LoopbackServer::LoopbackServer(int port, Answer answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 16) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    acceptor_ = std::thread([this] { Accept(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    // Once the acceptor has ended, no handler can be added, so the list is walked without the
    // lock.
    acceptor_.join();
    for (std::thread& t : handlers_) t.join();
    close(listener_);
}

std::vector<std::string> LoopbackServer::RequestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

std::vector<std::string> LoopbackServer::Paths() const {
    std::vector<std::string> paths = RequestLines();
    for (std::string& p : paths) p = TargetOf(p);
    return paths;
}

bool LoopbackServer::WasRequested(const std::string& path) const {
    const std::vector<std::string> paths = Paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void LoopbackServer::Accept() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        handlers_.emplace_back([this, fd] { Handle(fd); });
    }
}

void LoopbackServer::Handle(int fd) {
    std::string request;
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    if (request.find("\r\n\r\n") == std::string::npos) {
        close(fd);
        return;
    }
    Connection c(fd, request.substr(0, request.find("\r\n")), stop_);
    {
        // Recorded before the answer, so a client that has its response finds its request listed.
        // The lock ends first, so a held answer does not block other handlers.
        std::lock_guard lock(mutex_);
        requestLines_.push_back(c.requestLine());
    }
    answer_(c);
}

}  // namespace e2e
