/*
 * Runs HttpClient against a real server on the loopback interface and checks what a finished
 * request reports: status, body, kind of error and error text. Get and PostForm return a request
 * object at once, and the tests then call Poll through PollUntil until it is done. Where timing
 * matters, a Gate inside the server's handler fixes the order of events. The gate is declared
 * before the server and the server before the client, so the client goes first and the server's
 * threads are joined while the gate still exists.
 */
#include "engine/platform/HttpClient.h"

#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace stampede::engine {
namespace {
using test::LocalHttpServer;
using test::ReceivedRequest;
using test::ServerReply;
using namespace std::chrono_literals;

// Polls like the frame loop would until pred holds; the bound only keeps a broken client from hanging.
template <class Pred> bool PollUntil(HttpClient& client, Pred pred, std::chrono::milliseconds limit = 5s) {
    // The steady clock is not affected when the system time is set, which could otherwise cut the
    // limit short or stretch it.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        client.Poll();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool Done(HttpClient& client, const std::shared_ptr<HttpRequest>& r) {
    return PollUntil(client, [&] { return r->done; });
}

// A one-shot gate that a handler waits at, so a test decides when the server answers.
struct Gate {
    std::promise<void> open;
    // Must come after open, which its initialiser uses. It is a shared_future so that several
    // handler threads may wait on it.
    std::shared_future<void> opened = open.get_future().share();
    // May be called only once for a gate, since a second set_value throws.
    void Open() { open.set_value(); }
    // The limit matters when a failed ASSERT ends a test before Open: the handler then goes on by
    // itself, and the server's destructor can join its thread.
    bool Wait(std::chrono::milliseconds limit) const {
        return opened.wait_for(limit) == std::future_status::ready;
    }
};

TEST(HttpClientTest, GetDeliversBodyAndStatus) {
    LocalHttpServer server([](const ReceivedRequest& r) {
        // Path and query are compared as one string, so a lost or changed query shows up as a 404.
        return r.target == "/user?device-id=abc" ? ServerReply{200, "OK", R"({"user_id": 42})"}
                                                 : ServerReply{404, "Not Found", ""};
    });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    auto r = client.Get(server.Url("/user?device-id=abc"), 5000);
    ASSERT_TRUE(Done(client, r));
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->statusCode, 200);
    EXPECT_EQ(r->errorKind, HttpErrorKind::None);
    EXPECT_EQ(r->text, R"({"user_id": 42})");
    EXPECT_EQ(r->error, "");
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].method, "GET");
    EXPECT_EQ(client.Active(), 0);
}

TEST(HttpClientTest, PostFormSendsFieldsInOrderAsUrlEncodedUtf8) {
    LocalHttpServer server([](const ReceivedRequest&) { return ServerReply{200, "OK", "stored"}; });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    FormFields fields = {{"event_name", "SESSION_START"},
                         {"user_id", "-1"},
                         {"game_version", "1.0 beta"},
                         {"game_id", "Stampede Rün & Co"},
                         {"note", "a+b=c/d?e%f#g"}};
    auto r = client.PostForm(server.Url("/stat"), fields, 5000);
    ASSERT_TRUE(Done(client, r));
    EXPECT_TRUE(r->ok) << r->error;
    EXPECT_EQ(r->text, "stored");
    auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    const ReceivedRequest& got = received[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/stat");
    EXPECT_EQ(got.Header("content-type"), "application/x-www-form-urlencoded");
    // A space becomes %20 and not a plus sign, while a real plus becomes %2B. The ü is two bytes
    // in UTF-8, C3 BC, and each is escaped by itself.
    EXPECT_EQ(got.body, "event_name=SESSION_START&user_id=-1&game_version=1.0%20beta"
                        "&game_id=Stampede%20R%C3%BCn%20%26%20Co&note=a%2Bb%3Dc%2Fd%3Fe%25f%23g");
}

// The case with a NUL byte is built with an explicit length of 3, since a plain literal would end
// after the a. It shows that escaping goes by the length of the string and not by a terminator.
TEST(HttpClientTest, FormEncodingOfSingleValues) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a b", "a%20b"},
        {"-._~", "-._~"},
        {"&=+?/#%", "%26%3D%2B%3F%2F%23%25"},
        {"ü€", "%C3%BC%E2%82%AC"},
        {std::string("a\0b", 3), "a%00b"},
        {"line\nbreak", "line%0Abreak"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(HttpClient::UrlEscape(c.in), c.out) << c.in;
        EXPECT_EQ(HttpClient::BuildFormBody({{"k", c.in}}), "k=" + c.out) << c.in;
    }
    EXPECT_EQ(HttpClient::BuildFormBody({}), "");
    // Names are escaped like values, and an empty value keeps its equals sign.
    EXPECT_EQ(HttpClient::BuildFormBody({{"a b", "1"}, {"c", ""}}), "a%20b=1&c=");
}

TEST(HttpClientTest, ErrorStatusFailsWithStatusLine) {
    struct Case {
        int status;
        const char* reason;
    } cases[] = {{500, "Internal Server Error"}, {404, "Not Found"}, {503, "Service Unavailable"}};
    for (auto& c : cases) {
        LocalHttpServer server([&](const ReceivedRequest&) {
            return ServerReply{c.status, c.reason, "details"};
        });
        ASSERT_TRUE(server.listening());
        HttpClient client;
        auto r = client.Get(server.Url("/"), 5000);
        ASSERT_TRUE(Done(client, r)) << c.status;
        EXPECT_FALSE(r->ok) << c.status;
        EXPECT_EQ(r->errorKind, HttpErrorKind::HttpStatus) << c.status;
        EXPECT_EQ(r->statusCode, c.status);
        EXPECT_EQ(r->error, "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason);
        // The body is kept on an error status too, so a caller can still read what the server
        // said.
        EXPECT_EQ(r->text, "details");
    }
}

TEST(HttpClientTest, NothingListeningIsAConnectionError) {
    // Holds the port for the whole test, so no other program can start listening on it meanwhile.
    LocalHttpServer::RefusingPort refusing;
    ASSERT_GT(refusing.port(), 0);
    HttpClient client;
    auto r = client.Get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/", 5000);
    ASSERT_TRUE(Done(client, r));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->errorKind, HttpErrorKind::Connection);
    // No response arrived, so there is no status to report and the field is 0.
    EXPECT_EQ(r->statusCode, 0);
    EXPECT_FALSE(r->error.empty());
}

TEST(HttpClientTest, MalformedUrlFailsWithoutThrowing) {
    HttpClient client;
    // A bad address is reported through the request, just like a failed connection, so a caller
    // needs only one way to handle both.
    auto r = client.Get("not a url at all", 1000);
    ASSERT_TRUE(Done(client, r));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->errorKind, HttpErrorKind::Connection);
    EXPECT_FALSE(r->error.empty());
}

TEST(HttpClientTest, SlowServerTimesOut) {
    Gate gate;
    LocalHttpServer server([&](const ReceivedRequest&) {
        gate.Wait(3s);
        return ServerReply{200, "OK", "too late"};
    });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    // The client gives up after 200 ms, well before the handler's wait of 3 s runs out.
    auto r = client.Get(server.Url("/slow"), 200);
    bool done = Done(client, r);
    // Opened before the ASSERT, so the handler does not wait out its 3 s even when the test fails.
    gate.Open();
    ASSERT_TRUE(done);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->errorKind, HttpErrorKind::Timeout);
    EXPECT_NE(r->error.find("timed out"), std::string::npos) << r->error;
}

TEST(HttpClientTest, PollReturnsWhileTheServerHoldsTheAnswer) {
    Gate gate;
    LocalHttpServer server([&](const ReceivedRequest&) {
        gate.Wait(5s);
        return ServerReply{200, "OK", "finally"};
    });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    auto r = client.Get(server.Url("/held"), 5000);
    // The server lists a request before it calls the handler, so from here on the request has
    // arrived and its answer is held back by the gate.
    ASSERT_TRUE(PollUntil(client, [&] { return !server.Received().empty(); }));
    // The server answers only after these polls: a Poll that waited for the answer would never come back
    // before the 5 s limit, and the request would end as a timeout.
    int polls = 0;
    // Poll is expected to return 1, for the one request still running. The loop also stops on
    // done, so an answer that came too early shows up as a count below 100.
    for (; polls < 100 && !r->done; ++polls)
        EXPECT_EQ(client.Poll(), 1);
    EXPECT_EQ(polls, 100);
    EXPECT_FALSE(r->done);
    gate.Open();
    ASSERT_TRUE(Done(client, r));
    EXPECT_TRUE(r->ok) << r->error;
    EXPECT_EQ(r->text, "finally");
}

TEST(HttpClientTest, DroppedRequestStillCompletesAndIsFreed) {
    LocalHttpServer server([](const ReceivedRequest&) { return ServerReply{200, "OK", "ok"}; });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    // Watches the request without keeping it alive, so it expires once the client has let go of it
    // too.
    std::weak_ptr<HttpRequest> watch;
    {
        auto r = client.PostForm(server.Url("/fire-and-forget"), {{"event_name", "WIN"}}, 5000);
        watch = r;
    }
    EXPECT_FALSE(watch.expired()); // the client keeps it while it runs
    ASSERT_TRUE(PollUntil(client, [&] { return client.Active() == 0; }));
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].body, "event_name=WIN");
}

TEST(HttpClientTest, ShuttingDownFailsRunningRequests) {
    Gate gate;
    LocalHttpServer server([&](const ReceivedRequest&) {
        gate.Wait(3s);
        return ServerReply{};
    });
    ASSERT_TRUE(server.listening());
    // Declared outside the block so that the request can be looked at after the client is gone.
    std::shared_ptr<HttpRequest> r;
    {
        HttpClient client;
        r = client.Get(server.Url("/"), 5000);
        // Makes sure the client is destroyed while the server is working on the request, and not
        // before it was sent.
        ASSERT_TRUE(PollUntil(client, [&] { return !server.Received().empty(); }));
    }
    gate.Open();
    // Nobody polls after the block, so the client's destructor itself must have finished the
    // request.
    EXPECT_TRUE(r->done);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->errorKind, HttpErrorKind::Connection);
}

TEST(HttpClientTest, OversizedResponseIsCappedAndFails) {
    const std::string big(HttpClient::kMaxResponseBytes + 4096, 'x');
    LocalHttpServer server([&](const ReceivedRequest&) { return ServerReply{200, "OK", big}; });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    auto r = client.Get(server.Url("/big"), 5000);
    ASSERT_TRUE(Done(client, r));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->errorKind, HttpErrorKind::Connection);
    // The server offers 1052672 bytes, 4096 more than the limit. The first 1048576 are kept, but
    // the request still counts as failed, so a cut body is not taken for a whole one.
    EXPECT_EQ(r->text.size(), HttpClient::kMaxResponseBytes);
    EXPECT_EQ(r->error, "response larger than 1048576 bytes");
}

TEST(HttpClientTest, ManyRequestsRunSideBySide) {
    LocalHttpServer server([](const ReceivedRequest& r) { return ServerReply{200, "OK", r.target}; });
    ASSERT_TRUE(server.listening());
    HttpClient client;
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < 8; ++i)
        requests.push_back(client.Get(server.Url("/n" + std::to_string(i)), 5000));
    // No Poll has run since the requests were made, so all eight count as active even if the
    // server has already answered some.
    EXPECT_EQ(client.Active(), 8);
    ASSERT_TRUE(PollUntil(client, [&] { return client.Active() == 0; }));
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(requests[i]->ok) << i;
        // The server echoes the target, so an answer handed to the wrong request would show up
        // here.
        EXPECT_EQ(requests[i]->text, "/n" + std::to_string(i));
    }
}

} // namespace
} // namespace stampede::engine
