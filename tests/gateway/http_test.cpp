/*
 * Runs single exchanges through the shared HTTP engine against a scripted loopback server and
 * checks how they end, by status or by the failure's stage and description. Results arrive in a
 * callback, so the tests hand them back through a promise and block on its future. The tests here
 * use the same engine, so one that stopped it would stall those after it. Tests that cancel wait
 * until the server has recorded the request before they pull the abort, so that the cancellation
 * hits an exchange in flight.
 */
#include "gateway/http.h"

#include "fake_server.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace lumera::gateway {
namespace {

using testing::FakeServer;

// Blocks with no time limit of its own: a callback that never runs hangs the test.
http::Result exchange(http::Request request) {
    auto promise = std::make_shared<std::promise<http::Result>>();
    auto future = promise->get_future();
    http::Engine::shared().post(std::move(request),
                                [promise](http::Result result) { promise->set_value(std::move(result)); });
    return future.get();
}

TEST(Http, EachExchangeUsesAConnectionOfItsOwn) {
    // The one scripted step has to serve both rounds, as each expects status 200.
    FakeServer server({{.body = "{}"}});
    for (int i = 0; i < 2; ++i) {
        auto result = exchange({.url = server.base() + "/x", .headers = {}, .body = "b"});
        ASSERT_TRUE(result.has_value()) << result.error().description;
        EXPECT_EQ(result->status, 200);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // A reused connection would show the same client port twice.
    EXPECT_NE(requests[0].client_port, requests[1].client_port);
}

TEST(Http, ReplyBodyIsCappedWithAClearFailure) {
    // 2048 bytes against a cap of 1024, so the exchange fails at the body stage although the
    // server replied.
    FakeServer server({{.body = std::string(2048, 'x')}});
    auto result = exchange({.url = server.base(), .headers = {}, .body = "", .max_body = 1024});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().stage, http::Failure::Stage::Body);
    EXPECT_EQ(result.error().description,
              "error decoding response body: the reply body is larger than 1024 bytes");
}

TEST(Http, PullingTheAbortClosesTheConnectionAndAnswersCancelled) {
    FakeServer server({{.body = "{}", .delay = 30}});
    auto abort = std::make_shared<http::Abort>();
    auto promise = std::make_shared<std::promise<http::Result>>();
    auto future = promise->get_future();
    http::Engine::shared().post(
        {.url = server.base() + "/api/chat", .headers = {}, .body = "b", .abort = abort},
        [promise](http::Result result) { promise->set_value(std::move(result)); });
    // One 20 s deadline covers this loop and the later one; the 30 s reply delay outlasts it, so a
    // normal reply cannot come before the abort.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(server.requests().size(), 1u);
    abort->pull();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto result = future.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().stage, http::Failure::Stage::Cancelled);
    EXPECT_EQ(result.error().description, "the request was cancelled");
    // The server may notice the close some time after the client has its answer, so this is polled
    // too.
    while (server.closed_ports().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server.closed_ports(), std::vector<int>{server.requests()[0].client_port});

    // An exchange posted with a pulled abort never goes out.
    auto late = exchange({.url = server.base(), .headers = {}, .body = "", .abort = abort});
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().stage, http::Failure::Stage::Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Http, ACancelledExchangeWhoseCallbackThrowsLeavesTheEngineRunning) {
    FakeServer server({{.body = "{}", .delay = 30}, {.body = "{}"}});
    auto abort = std::make_shared<http::Abort>();
    auto cancelled = std::make_shared<std::promise<void>>();
    http::Engine::shared().post({.url = server.base(), .headers = {}, .body = "b", .abort = abort},
                                [cancelled](http::Result) {
                                    // Set before the throw, or the test could not tell that the
                                    // callback ran.
                                    cancelled->set_value();
                                    throw std::runtime_error("a failing answer");
                                });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    abort->pull();
    ASSERT_EQ(cancelled->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Served by the second step; if the throw had stopped the engine, this call would block for
    // good.
    const auto next = exchange({.url = server.base(), .headers = {}, .body = "b"});
    EXPECT_TRUE(next.has_value());
}

TEST(Http, AddressesThatAreNotAbsoluteHttpUrlsAreBuilderErrors) {
    // No server runs here, since these addresses have to fail at the build stage, before a
    // connection matters.
    for (const char* address : {"11434/api/chat", "localhost:11434/api/chat", "/api/chat",
                                "ftp://127.0.0.1/api/chat", "file:///etc/passwd"}) {
        auto result = exchange({.url = address, .headers = {}, .body = ""});
        ASSERT_FALSE(result.has_value()) << address;
        EXPECT_EQ(result.error().stage, http::Failure::Stage::Build) << address;
        EXPECT_TRUE(result.error().description.starts_with("builder error: ")) << result.error().description;
    }
}

}  // namespace
}  // namespace lumera::gateway
