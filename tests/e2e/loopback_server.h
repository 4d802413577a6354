// A small HTTP server on 127.0.0.1 for the tests and benchmarks: it listens,
// reads each connection's request head and notes its request line, then
// hands the connection to the caller's answer on a thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// A plain 200 head for a text/html body of `length` bytes; `extraHeaders`
// (each ending in "\r\n") go before "Connection: close".
std::string HttpHead(std::size_t length, const std::string& extraHeaders = "");
// The head and `body`.
std::string HttpOk(const std::string& body, const std::string& extraHeaders = "");
// An empty 404 answer.
extern const char kHttpNotFound[];

// One accepted connection whose request head has arrived. Sends and holds
// give up once the server stops.
class Connection {
public:
    Connection(int fd, std::string requestLine, const std::atomic<bool>& stop);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "GET / HTTP/1.1", say.
    const std::string& requestLine() const { return requestLine_; }
    // The request target, "/" say; empty when the line has none.
    std::string path() const;

    // Sends all of `data`; false when the peer or the server went away.
    bool Send(const std::string& data);
    // Holds the connection open, unanswered, until the server stops.
    void Hold();
    // Closes at once with a reset rather than an orderly end.
    void Reset();
    int fd() const { return fd_; }

private:
    int fd_;
    std::string requestLine_;
    const std::atomic<bool>& stop_;
};

// Listens on 127.0.0.1:`port` and calls `answer` for every connection once
// its request head is read; the connection closes when `answer` returns.
// A connection that ends before its head is whole is closed unanswered.
class LoopbackServer {
public:
    using Answer = std::function<void(Connection&)>;
    LoopbackServer(int port, Answer answer);
    // Stops: holds and sends give up, and every answer is waited for.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The request lines so far, in the order their heads arrived.
    std::vector<std::string> RequestLines() const;
    // Their targets, in the same order.
    std::vector<std::string> Paths() const;
    bool WasRequested(const std::string& path) const;

private:
    void Accept();
    void Handle(int fd);

    Answer answer_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> handlers_;
    std::vector<std::string> requestLines_;
};

}  // namespace e2e
