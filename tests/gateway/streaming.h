#pragma once
// Streamed replies for the fake server, and a record of the progress a command reports.

#include "fake_server.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace lumera::gateway::testing {

// `text` in pieces of `count` code points each, so no piece splits a character.
std::vector<std::string> pieces_of(std::string_view text, std::size_t count);

// The wire text cut again into HTTP chunks of `size` bytes, which fall inside escapes and
// characters, sent `interval` seconds apart.
Step streamed(std::string_view wire, std::string content_type, std::size_t size, double interval);

struct ProgressLog {
    struct Entry {
        std::string code;
        std::chrono::steady_clock::time_point at;
    };
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Entry>> entries = std::make_shared<std::vector<Entry>>();

    Progress sink() const;
    std::vector<Entry> taken() const;
};

// Every report a longer beginning of `code`, at least the pacing interval after the last.
void expect_growing_towards(const std::vector<ProgressLog::Entry>& entries, const std::string& code);

// Waits (at most 10 s) for the server to see the client close the connection of its one request.
void expect_connection_closed(const FakeServer& server);

}  // namespace lumera::gateway::testing
