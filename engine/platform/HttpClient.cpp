/*
 * Runs HTTP requests on one libcurl multi handle without blocking the caller. Start sets up an
 * easy handle wrapped in a Transfer and queues it; Poll advances the transfers, and curl calls
 * back into the Transfer to store body and headers. When curl reports a transfer done, Finish
 * fills in the result and Poll frees the Transfer. The caller and the Transfer share the
 * HttpRequest, so either may let go first. Nothing moves unless Poll or Drain is called.
 */
#include "engine/platform/HttpClient.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>

namespace stampede::engine {
namespace {
// The static makes the global start-up run once per process; every client and UrlEscape share its
// result.
bool GlobalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

HttpErrorKind KindOf(CURLcode code) {
    return code == CURLE_OPERATION_TIMEDOUT ? HttpErrorKind::Timeout : HttpErrorKind::Connection;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}
} // namespace

// Everything curl needs for one request. Its address is handed to curl as callback data, so it
// lives behind a unique_ptr and stays put when the vector grows.
struct HttpClient::Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string statusLine; // of the last response, for the error text of a failed status
    bool overflow = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it still refers to the header list. It must already
        // be out of the multi handle by now. Freeing a null list is allowed.
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        size_t n = size * count;
        std::string& text = t.request->text;
        // At the limit the part that still fits is kept. With 1048000 bytes held and 1000
        // arriving, 576 are appended to reach 1048576, and the flag tells Finish why the transfer
        // stopped.
        if (text.size() + n > kMaxResponseBytes) {
            text.append(data, kMaxResponseBytes - text.size());
            t.overflow = true;
            return 0; // aborts the transfer
        }
        text.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        std::string_view line(data, size * count);
        // Curl passes the headers of each response, redirects included, so a later status line
        // replaces an earlier one.
        if (line.starts_with("HTTP/")) t.statusLine = Trim(std::string(line));
        return size * count;
    }
};

HttpClient::HttpClient() {
    if (GlobalInit()) multi_ = curl_multi_init();
    if (!multi_) Log::Error("HttpClient: libcurl could not start; every request will fail");
}

HttpClient::~HttpClient() {
    for (auto& t : transfers_) {
        Log::Warning("HttpClient: shut down before the request to " + t->request->url +
                     " finished; it is dropped");
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        // Callers may still hold the request, so it is marked done here; otherwise they would wait
        // for it forever.
        Fail(*t->request, HttpErrorKind::Connection, "request abandoned: the HTTP client was shut down");
    }
    transfers_.clear();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::Fail(HttpRequest& r, HttpErrorKind kind, std::string error) {
    r.done = true;
    r.ok = false;
    r.errorKind = kind;
    r.error = std::move(error);
}

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, long timeoutMs) {
    return Start(url, timeoutMs, nullptr);
}

std::shared_ptr<HttpRequest> HttpClient::PostForm(const std::string& url, const FormFields& fields,
                                                  long timeoutMs) {
    std::string body = BuildFormBody(fields);
    return Start(url, timeoutMs, &body);
}

std::shared_ptr<HttpRequest> HttpClient::Start(const std::string& url, long timeoutMs,
                                               const std::string* body) {
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    auto t = std::make_unique<Transfer>();
    t->request = request;
    // Without a multi handle the caller still gets a request, already done and failed, so Start
    // never returns null.
    t->easy = multi_ ? curl_easy_init() : nullptr;
    if (!t->easy) {
        Fail(*request, HttpErrorKind::Connection, "HTTP client unavailable");
        return request;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Lets Poll get from the easy handle in a message back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Signals would be unsafe in a program with other threads (audio) and with timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A negative timeout becomes 0 and so means no limit.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(0L, timeoutMs));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects are held to the same two schemes, so a server cannot send the client on to a file:
    // address, for example.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, STAMPEDE_GAME_NAME "/" STAMPEDE_GAME_VERSION);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (body) {
        t->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        // Our bodies are small: send them at once instead of waiting for "100 Continue".
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once. The
        // copy is needed because body is a local of PostForm, gone before the transfer runs.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(body->size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body->c_str());
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        Fail(*request, HttpErrorKind::Connection, "HTTP client could not queue the request");
        // The Transfer was never added to the multi handle, so its destructor can clean up the
        // easy handle directly.
        return request;
    }
    transfers_.push_back(std::move(t));
    return request;
}

int HttpClient::Poll() {
    if (!multi_ || transfers_.empty()) return 0;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    // Does whatever work is possible now and returns; finished transfers are then collected from
    // the message queue.
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // The message lives inside the multi handle: copy it out before removing the easy handle.
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
        curl_multi_remove_handle(multi, easy);
        auto it = std::find_if(transfers_.begin(), transfers_.end(), [t](auto& p) { return p.get() == t; });
        if (it == transfers_.end()) continue;
        // Finish still reads the response code from the easy handle, so the erase that destroys it
        // has to come afterwards.
        Finish(**it, int(code));
        transfers_.erase(it);
    }
    return int(transfers_.size());
}

int HttpClient::Drain(long timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0L, timeoutMs));
    while (Poll() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Sleeps until there is network activity, at most 50 ms at a time and never past the
        // deadline: with 120 ms left it waits up to 50, with 30 left up to 30. A timeout of 0
        // gives a single Poll.
        curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, int(std::min<long>(left.count(), 50)), nullptr);
    }
    return int(transfers_.size());
}

void HttpClient::Finish(Transfer& t, int curlCode) {
    HttpRequest& r = *t.request;
    auto code = CURLcode(curlCode);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Stored before the checks below, so a failed request also keeps its status, along with any
    // body received.
    r.statusCode = status;
    // Tested before the curl code, because the abort in OnBody also shows up there as a less
    // telling write error.
    if (t.overflow) {
        Fail(r, HttpErrorKind::Connection, Str("response larger than ", kMaxResponseBytes, " bytes"));
        return;
    }
    if (code != CURLE_OK) {
        // The buffer holds the detailed message when curl wrote one; otherwise the generic text
        // for the code is used.
        std::string detail = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code);
        Fail(r, KindOf(code), Trim(detail));
        return;
    }
    // A 204 passes; a 304 or 404 fails with a status line such as "HTTP/1.1 404 Not Found", or
    // just "HTTP 404" if none was seen.
    if (status < 200 || status > 299) {
        Fail(r, HttpErrorKind::HttpStatus, t.statusLine.empty() ? Str("HTTP ", status) : t.statusLine);
        return;
    }
    r.done = true;
    r.ok = true;
    r.errorKind = HttpErrorKind::None;
    r.error.clear();
}

std::string HttpClient::UrlEscape(std::string_view text) {
    if (!GlobalInit()) return std::string(text);
    char* out = curl_easy_escape(nullptr, text.data(), int(text.size()));
    if (!out) return std::string();
    std::string s(out);
    // Curl allocated this string, so it must be released with curl_free, after the copy.
    curl_free(out);
    return s;
}

std::string HttpClient::BuildFormBody(const FormFields& fields) {
    std::string body;
    for (auto& [name, value] : fields) {
        // After the first field the body holds at least "=", so this test works even for empty
        // names. The pairs a, "1 2" and b, "x&y" give "a=1%202&b=x%26y".
        if (!body.empty()) body += '&';
        body += UrlEscape(name);
        body += '=';
        body += UrlEscape(value);
    }
    return body;
}

} // namespace stampede::engine
