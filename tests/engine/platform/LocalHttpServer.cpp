/*
 * Implements the test server on POSIX sockets. The accept thread polls the listening socket
 * together with a pipe, and starts a thread for each connection that reads one request, records
 * it, calls the handler and sends the reply. The destructor writes to the pipe, joins the accept
 * thread and only then the connection threads, so that no new ones can appear. mutex_ guards the
 * recorded requests and the list of threads, but the handler runs outside it and may run on
 * several threads at once.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stampede::test {
namespace {
// Limits each single wait for data and not the whole request, so a silent client cannot hold up
// the destructor's join for good.
constexpr int kIoTimeoutMs = 5000;

// Returns the socket and stores its port, or returns -1 and leaves port as it was.
int BindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0; // the kernel picks a free port
    socklen_t len = sizeof addr;
    // The socket is bound to port 0, so only getsockname can tell which port it got.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// False on a timeout or an error. A connection closed by the peer counts as readable, and recv
// then returns 0.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

std::string Lower(std::string s) {
    // The cast is needed because tolower is undefined for negative values, which a plain char may
    // hold.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// Reads one request; false when the peer went away or sent something we do not parse.
bool ReadRequest(int fd, ReceivedRequest& r) {
    std::string data;
    char buf[4096];
    std::size_t headerEnd;
    // One recv may end in the middle of the header or already bring part of the body, so the
    // collected data is searched again each time.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!WaitReadable(fd, kIoTimeoutMs)) return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, std::size_t(n));
    }
    std::string_view head(data.data(), headerEnd);
    // Without any header lines this is npos: the request line is then the whole head, and the
    // header loop is skipped.
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" s1 is 3 and s2 is 6, so the target is the 2 characters from position
    // 4. With a single space both are equal and the request is rejected.
    std::size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    if (s1 == std::string_view::npos || s2 <= s1) return false;
    r.method = std::string(requestLine.substr(0, s1));
    r.target = std::string(requestLine.substr(s1 + 1, s2 - s1 - 1));
    while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
        // lineEnd is the position of the line break before the current header, so the header
        // starts 2 characters later.
        std::size_t next = head.find("\r\n", lineEnd + 2);
        std::string_view line =
            head.substr(lineEnd + 2, next == std::string_view::npos ? next : next - lineEnd - 2);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            r.headers[Lower(std::string(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        lineEnd = next;
    }
    std::size_t length = 0;
    if (auto it = r.headers.find("content-length"); it != r.headers.end()) length = std::stoul(it->second);
    r.body = data.substr(headerEnd + 4);
    while (r.body.size() < length) {
        if (!WaitReadable(fd, kIoTimeoutMs)) return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        r.body.append(buf, std::size_t(n));
    }
    // Drops bytes beyond Content-Length; without that header the body ends up empty.
    r.body.resize(length);
    return true;
}

void SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL: a client that gave up must not kill the test with SIGPIPE.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        data.remove_prefix(std::size_t(n));
    }
}
} // namespace

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = BindLoopback(port_);
    // A failure in any step leaves listenFd_ at -1, which listening() reports and which tells the
    // destructor that there is no thread to stop.
    if (listenFd_ < 0 || ::listen(listenFd_, 16) != 0 || ::pipe(wakeFds_) != 0) {
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    if (listenFd_ < 0) return;
    char c = 'x';
    (void)!::write(wakeFds_[1], &c, 1);
    acceptThread_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // Moved out so that the joins run without the lock, which a connection thread may still
        // need to record its request.
        connections.swap(connections_);
    }
    for (auto& t : connections)
        t.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string LocalHttpServer::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<ReceivedRequest> LocalHttpServer::Received() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can go through it while other connections add to the list.
    return received_;
}

void LocalHttpServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Tested before the listening socket, so stopping wins over connections that are still
        // waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LocalHttpServer::Serve(int fd) {
    ReceivedRequest request;
    if (ReadRequest(fd, request)) {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a test can see that a request has arrived while
            // its answer is still held back.
            received_.push_back(request);
        }
        ServerReply reply = handler_(request);
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n" +
                          "Content-Type: " + reply.contentType + "\r\n" +
                          "Content-Length: " + std::to_string(reply.body.size()) + "\r\n" +
                          "Connection: close\r\n\r\n" + reply.body;
        SendAll(fd, out);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

LocalHttpServer::RefusingPort::RefusingPort() {
    fd_ = BindLoopback(port_);
}

LocalHttpServer::RefusingPort::~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace stampede::test
