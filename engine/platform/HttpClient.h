#pragma once
// Asynchronous HTTP on libcurl's multi interface. Requests are started by Get/PostForm and advanced by
// Poll(), which the frame loop calls once per frame and which never waits on the network.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stampede::engine {

enum class HttpErrorKind { None, Connection, HttpStatus, Timeout };

// The caller's view of one request; filled in by HttpClient::Poll.
struct HttpRequest {
    std::string url;
    bool done = false;
    bool ok = false;     // done with a 2xx status
    long statusCode = 0; // 0 when no response arrived
    HttpErrorKind errorKind = HttpErrorKind::None;
    std::string text;  // response body, at most HttpClient::kMaxResponseBytes
    std::string error; // empty when ok
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
public:
    static constexpr std::size_t kMaxResponseBytes = 1 << 20;

    HttpClient();
    // Abandons transfers still running (their requests report a connection error) and logs each one.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // timeoutMs covers the whole transfer, connecting included; 0 means no limit.
    std::shared_ptr<HttpRequest> Get(const std::string& url, long timeoutMs);
    // Sends fields in order as application/x-www-form-urlencoded.
    std::shared_ptr<HttpRequest> PostForm(const std::string& url, const FormFields& fields, long timeoutMs);

    // Drives every transfer without blocking; returns how many are still running. A request whose owner
    // dropped its handle still runs to the end and is then freed.
    int Poll();
    int Active() const { return int(transfers_.size()); }
    // Drives every transfer, waiting on the network, until none is left or timeoutMs have passed; returns
    // how many are still running. For quitting only: it blocks.
    int Drain(long timeoutMs);

    // Percent-encodes everything but unreserved characters; a space becomes %20.
    static std::string UrlEscape(std::string_view text);
    static std::string BuildFormBody(const FormFields& fields);

private:
    struct Transfer;
    std::shared_ptr<HttpRequest> Start(const std::string& url, long timeoutMs, const std::string* body);
    void Finish(Transfer& t, int curlCode);
    static void Fail(HttpRequest& r, HttpErrorKind kind, std::string error);

    void* multi_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

} // namespace stampede::engine
