/*
 * Test helpers for replies that arrive bit by bit: they cut text into pieces or timed chunks,
 * record reported progress with its time of arrival, and check that the progress grew at the right
 * pace and that the client hung up. The record and its mutex are held by shared pointers, so
 * reporting and reading may happen on different threads.
 */
#include "streaming.h"

#include "gateway/pacer.h"

#include <thread>

namespace lumera::gateway::testing {

std::vector<std::string> pieces_of(std::string_view text, std::size_t count) {
    std::vector<std::string> pieces(1);
    std::size_t points = 0;
    for (char byte : text) {
        // In UTF-8 the bytes inside a character have the form 10xxxxxx; any other byte begins a
        // code point.
        const bool starts_point = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        // The counter goes up with the comparison, and a new piece starts at 1 because it already
        // holds this point. With a count of 2, "abcde" gives "ab", "cd", "e". Empty text gives one
        // empty piece.
        if (starts_point && points++ == count) {
            pieces.emplace_back();
            points = 1;
        }
        pieces.back() += byte;
    }
    return pieces;
}

Step streamed(std::string_view wire, std::string content_type, std::size_t size, double interval) {
    Step step{.chunks = {}, .interval = interval, .content_type = std::move(content_type)};
    // The last chunk may be shorter. The size must be at least 1, or the loop would never advance.
    for (std::size_t at = 0; at < wire.size(); at += size) step.chunks.emplace_back(wire.substr(at, size));
    return step;
}

Progress ProgressLog::sink() const {
    // The shared pointers are copied, so the callback may outlive the log object.
    return [mutex = mutex, entries = entries](std::string code) {
        std::lock_guard lock(*mutex);
        entries->push_back({std::move(code), std::chrono::steady_clock::now()});
    };
}

std::vector<ProgressLog::Entry> ProgressLog::taken() const {
    std::lock_guard lock(*mutex);
    return *entries;
}

void expect_growing_towards(const std::vector<ProgressLog::Entry>& entries, const std::string& code) {
    ASSERT_GE(entries.size(), 2u) << "the code did not grow in view";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(code.starts_with(entries[i].code)) << entries[i].code;
        if (i == 0) continue;
        EXPECT_GT(entries[i].code.size(), entries[i - 1].code.size());
        // The time is taken on arrival in the sink, so a late report can shorten the gap to the
        // next; hence the millisecond of slack.
        EXPECT_GE(entries[i].at - entries[i - 1].at, Pacer::interval - std::chrono::milliseconds(1));
    }
}

void expect_connection_closed(const FakeServer& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // On a timeout the loop just ends, and the comparison of ports below fails.
    while (server.closed_ports().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(server.closed_ports(), std::vector<int>{requests[0].client_port});
}

}  // namespace lumera::gateway::testing
