#pragma once
// A misbehaving statistics server on 127.0.0.1: it resets connections, never answers, drips, fails, sends
// broken or huge replies. Raw sockets, so it can do what a well-behaved HTTP library would not. Every loop
// is bounded and ends when the server stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stampede::test {

class HostileServer {
public:
    enum class Mode { Reset, NeverAnswer, Drip, Status500, InvalidJson, HugeBody, Reply };

    explicit HostileServer(Mode mode, std::string reply = "") : mode_(mode), reply_(std::move(reply)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never anything but this machine
        a.sin_port = 0;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0) return;
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~HostileServer() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : connections_)
            t.join();
        if (fd_ >= 0) close(fd_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return accepted_; }

private:
    void AcceptLoop() {
        // Bounded: ends when the server stops; each wait is short.
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted_;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, c] {
                Serve(c);
                close(c);
            });
        }
    }

    // Reads until the end of the request head (and its small body), at most a short while.
    bool ReadRequest(int c) {
        std::string got;
        char buf[4096];
        for (int i = 0; i < 100 && !stop_; ++i) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return false;
            got.append(buf, size_t(n));
            if (got.find("\r\n\r\n") != std::string::npos) return true;
        }
        return false;
    }

    bool Send(int c, const std::string& s) {
        size_t sent = 0;
        while (sent < s.size() && !stop_) {
            pollfd p{c, POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = send(c, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false; // the client gave up
            sent += size_t(n);
        }
        return sent == s.size();
    }

    static std::string Response(int status, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    void Serve(int c) {
        if (!ReadRequest(c)) return;
        switch (mode_) {
        case Mode::Reset: {
            linger l{1, 0}; // close with RST instead of FIN
            setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            return;
        }
        case Mode::NeverAnswer:
            for (int i = 0; i < 500 && !stop_; ++i) // at most ten seconds
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        case Mode::Drip: {
            if (!Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
            for (int i = 0; i < 500 && !stop_; ++i) { // a byte every 20 ms: never done in time
                if (!Send(c, "{")) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return;
        }
        case Mode::Status500: Send(c, Response(500, R"({"user_id": 7})")); return;
        case Mode::InvalidJson: Send(c, Response(200, R"({"user_id": 4)")); return;
        case Mode::HugeBody: {
            const size_t total = 50u << 20;
            if (!Send(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n")) return;
            const std::string chunk(1 << 16, ' ');
            for (size_t sent = 0; sent < total && !stop_; sent += chunk.size())
                if (!Send(c, chunk)) return; // the client stops reading at its cap
            return;
        }
        case Mode::Reply: Send(c, Response(200, reply_)); return;
        }
    }

    Mode mode_;
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

} // namespace stampede::test
