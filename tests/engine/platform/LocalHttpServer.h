#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for client tests: one handler answers every request, each
// connection on its own thread, "Connection: close" after every response.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace stampede::test {

struct ReceivedRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct ServerReply {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
};

class LocalHttpServer {
public:
    using Handler = std::function<ServerReply(const ReceivedRequest&)>;

    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    std::string Url(std::string_view target) const;
    std::vector<ReceivedRequest> Received() const;

    // A port on 127.0.0.1 that is bound but not listening, so connections to it are refused.
    class RefusingPort {
    public:
        RefusingPort();
        ~RefusingPort();
        int port() const { return port_; }

    private:
        int fd_ = -1;
        int port_ = 0;
    };

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<ReceivedRequest> received_;
};

} // namespace stampede::test
