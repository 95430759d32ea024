// A tiny HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP client and the updater: one
// connection at a time, every answer closes its connection. It records what it was asked and
// answers through the test's handler; an answer may hang until the client goes away.
#pragma once

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace desktop_test {

// One request as handle parsed it. Header names are lower-cased, and a repeated header keeps only
// its last value.
struct SeenRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// The server itself adds Content-Length, from the body's size, and "Connection: close" before
// these headers.
struct Answer {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hang = false;  // answer nothing; wait until the client closes the connection
};

// One thread accepts connections and serves each to the end before the next, so the handler always
// runs on that thread.
class HttpServer {
  public:
    using Handler = std::function<Answer(const SeenRequest&)>;

    // Port 0 lets the system choose a free port, which getsockname reads back. The thread starts
    // last, after port_ is set.
    explicit HttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    // serve and read_more check stop_ at least every 50 ms, so join returns soon after the handler
    // in progress returns, even during a hanging answer.
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy taken under the lock, so tests can read it while the server thread records
    // more.
    std::vector<SeenRequest> requests() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Waits (at most 10 s) until `count` requests have arrived.
    bool wait_for(std::size_t count) {
        // The predicate is checked under the same mutex handle holds while pushing, so no arrival
        // is missed. It returns false after 10 s without enough requests.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return seen_.size() >= count; });
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms poll timeout lets the loop notice stop_ while no client connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            handle(fd);
            ::close(fd);
        }
    }

    // Reads until `done` says the data is complete, the peer closes, or the server stops.
    bool read_more(int fd, std::string& data) {
        // Returns true after one recv has appended data. It returns false on a poll error, on the
        // peer closing (recv returning 0), on a recv error, or when the server stops.
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 50);
            if (r == 0) continue;
            if (r < 0) return false;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }

    void handle(int fd) {
        std::string data;
        std::size_t end;
        // Reads until the blank line that ends the head, and drops the connection without an
        // answer if reading ends first.
        while ((end = data.find("\r\n\r\n")) == std::string::npos)
            if (!read_more(fd, data)) return;
        SeenRequest req;
        std::string head = data.substr(0, end);
        std::size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        // The request line is split at its first two spaces. For "GET /api/echo?q=1 HTTP/1.1", sp1
        // is 3 and sp2 is 17, giving method "GET" and target "/api/echo?q=1".
        auto sp1 = first.find(' ');
        auto sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // Header parsing starts just past the request line's CRLF, or at the end if the head has
        // only that line.
        std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            std::size_t next = head.find("\r\n", pos);
            if (next == std::string::npos) next = head.size();
            std::string line = head.substr(pos, next - pos);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& c : name) c = static_cast<char>(std::tolower(c));
                // Only leading spaces are stripped from the value; trailing ones are kept.
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                req.headers[name] = value;
            }
            // Skips the CRLF. On the last line next equals head.size(), so pos passes the end and
            // the loop stops.
            pos = next + 2;
        }
        std::size_t length = 0;
        // Only Content-Length decides the body's length; without it, the bytes that arrived after
        // the head are kept as the body.
        if (auto it = req.headers.find("content-length"); it != req.headers.end())
            length = std::stoul(it->second);
        req.body = data.substr(end + 4);
        while (req.body.size() < length)
            if (!read_more(fd, req.body)) return;
        // The request is recorded after the handler returns but before any hang. A test can
        // therefore wait_for a hanging request and then act while it is still open.
        Answer answer = handler_(req);
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(req);
        }
        arrived_.notify_all();
        if (answer.hang) {
            // A hanging answer sends nothing and discards input until the client closes or the
            // server stops.
            std::string ignored;
            while (read_more(fd, ignored)) {
            }
            return;
        }
        // Content-Length always gives the body's size, including for HEAD, which gets the head
        // only.
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason +
                          "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                          "\r\nConnection: close\r\n";
        for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (req.method != "HEAD") out += answer.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising
            // SIGPIPE in the test process.
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it on the test's thread while the server thread reads
    // it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards seen_, which the server thread appends to and tests read.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<SeenRequest> seen_;
};

}  // namespace desktop_test
