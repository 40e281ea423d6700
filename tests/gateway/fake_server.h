#pragma once
// Runs tests/fakes/fake_model_server.py on an ephemeral port of 127.0.0.1 for one test, and
// helps wait for a command's single answer.

#include "common/literal.h"
#include "gateway/gateway.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace std {
// Lets GoogleTest show a command's answer when an expectation fails.
inline void PrintTo(const lumera::gateway::Answer& answer, std::ostream* out) {
    *out << (answer ? "code " : "failure ") << ::testing::PrintToString(answer ? *answer : answer.error());
}
}  // namespace std

namespace lumera::gateway::testing {

struct Step {
    int status = 200;
    std::string body;
    std::string action = "reply";  // or "drop", "truncate"
    double delay = 0;
    // When given, the reply streams: these pieces, `interval` seconds apart, then `stall`
    // seconds of silence before it ends.
    std::vector<std::string> chunks{};
    double interval = 0;
    double stall = 0;
    std::string content_type{};
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int client_port = 0;

    // The value of a header, by case-insensitive name; empty when absent.
    std::string header(std::string_view name) const;
};

class FakeServer {
public:
    explicit FakeServer(const std::vector<Step>& script);
    // The server started with its own arguments instead of a script (e.g. a recorded shape).
    struct Arguments {};
    FakeServer(Arguments, std::vector<std::string> arguments);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RecordedRequest> requests() const;
    // The client ports of connections closed by the client while a step's delay ran.
    std::vector<int> closed_ports() const;

private:
    void start(std::vector<std::string> arguments);

    std::filesystem::path directory_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Starts a command and waits (at most 30 s) for its one answer.
Answer await_answer(const std::function<void(Reply)>& start);

// Console lines captured from a command.
struct CapturedConsole {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::function<void(std::string_view, std::optional<std::string_view>)> sink() const {
        return [lines = lines](std::string_view label, std::optional<std::string_view> value) {
            lines->push_back(std::string(label) + (value ? common::quote_literal(*value) : ""));
        };
    }
};

// A free loopback port with nothing listening on it.
int closed_port();

}  // namespace lumera::gateway::testing
