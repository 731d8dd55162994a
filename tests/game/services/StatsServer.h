/*
 * Runs a cpp-httplib server on its own thread and keeps a copy of the requests that reach its two
 * routes. Both handlers record a request before deciding how to answer, so one that fails or hangs
 * is still counted. The mutex covers the recorded list and the release flag, while the reply
 * settings are plain fields outside it, so set them before a client can send.
 */
#pragma once
// The statistics server as a real HTTP server on 127.0.0.1 (cpp-httplib), recording what it receives.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stampede::test {

struct StatsRequest {
    std::string method, path, deviceId, body, contentType;
};

class StatsServer {
public:
    int idStatus = 200;
    std::string idReply = R"({"user_id": 42})";
    bool hangIdRequests = false; // accept, then never answer until the server goes away
    bool hangPosts = false;      // the same for event records

    StatsServer() {
        server_.Get("/tarn-analytic/api/v1/get-user-id",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        Record(req);
                        if (hangIdRequests) {
                            // Waiting gives up the mutex, so Received and Count keep working while
                            // this request hangs.
                            std::unique_lock lock(mutex_);
                            released_.wait(lock, [this] { return release_; });
                            return;
                        }
                        res.status = idStatus;
                        res.set_content(idReply, "application/json");
                    });
        server_.Post("/tarn-analytic/api/v1/game-statistic",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         Record(req);
                         if (hangPosts) {
                             std::unique_lock lock(mutex_);
                             released_.wait(lock, [this] { return release_; });
                             return;
                         }
                         res.set_content("stored", "text/plain");
                     });
        // One request per connection, so stopping never waits on an idle keep-alive connection.
        server_.set_keep_alive_max_count(1);
        server_.set_read_timeout(1, 0);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The constructor returns only once the accept loop runs, so a client can connect at once
        // and an early Stop has a running server to stop.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StatsServer() { Stop(); }

    // Hanging handlers are released first, because the join would otherwise wait on them. A second
    // call, such as the destructor's after a test's own, finds no joinable thread.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, so callers can walk it while handlers append.
    std::vector<StatsRequest> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    size_t Count(const std::string& method) {
        size_t n = 0;
        for (auto& r : Received())
            n += r.method == method;
        return n;
    }

private:
    void Record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        // A missing parameter or header is recorded as an empty string.
        received_.push_back({req.method, req.path, req.get_param_value("device-id"), req.body,
                             req.get_header_value("Content-Type")});
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::vector<StatsRequest> received_;
};

} // namespace stampede::test
