#include "fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <stdexcept>
#include <strings.h>

extern char** environ;

namespace lumera::gateway::testing {

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return value;
        }
    }
    return {};
}

namespace {

std::string hex_of(std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::filesystem::path fresh_directory() {
    std::random_device random;
    auto directory = std::filesystem::temp_directory_path() /
                     ("lumera-fake-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(directory);
    return directory;
}

}  // namespace

FakeServer::FakeServer(const std::vector<Step>& script) {
    directory_ = fresh_directory();
    nlohmann::json steps = nlohmann::json::array();
    for (const Step& step : script) {
        // As bytes: a body need not be valid UTF-8, which a JSON string must be.
        nlohmann::json entry = {{"status", step.status},
                                {"body_hex", hex_of(step.body)},
                                {"action", step.action},
                                {"delay", step.delay}};
        if (!step.chunks.empty()) {
            entry["chunks_hex"] = nlohmann::json::array();
            for (const std::string& chunk : step.chunks) entry["chunks_hex"].push_back(hex_of(chunk));
            entry["interval"] = step.interval;
            entry["stall"] = step.stall;
        }
        if (!step.content_type.empty()) entry["headers"] = {{"content-type", step.content_type}};
        steps.push_back(std::move(entry));
    }
    std::ofstream(directory_ / "script.json") << steps.dump();
    start({"--script", (directory_ / "script.json").string()});
}

FakeServer::FakeServer(Arguments, std::vector<std::string> arguments) {
    directory_ = fresh_directory();
    start(std::move(arguments));
}

void FakeServer::start(std::vector<std::string> arguments) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string log_path = (directory_ / "requests.jsonl").string();
    std::vector<std::string> args = {"/usr/bin/python3", LUMERA_FAKE_SERVER, "--log", log_path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the fake server");
    std::string first_line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') first_line += c;
    close(out[0]);
    port_ = std::stoi(first_line);
}

FakeServer::~FakeServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::vector<RecordedRequest> recorded;
    std::ifstream log(directory_ / "requests.jsonl");
    for (std::string line; std::getline(log, line);) {
        const auto entry = nlohmann::json::parse(line);
        if (entry.contains("event")) continue;
        RecordedRequest request{.method = entry["method"],
                                .path = entry["path"],
                                .headers = {},
                                .body = entry["body"],
                                .client_port = entry["client_port"]};
        for (const auto& header : entry["headers"]) request.headers.emplace_back(header[0], header[1]);
        recorded.push_back(std::move(request));
    }
    return recorded;
}

std::vector<int> FakeServer::closed_ports() const {
    std::vector<int> ports;
    std::ifstream log(directory_ / "requests.jsonl");
    for (std::string line; std::getline(log, line);) {
        const auto entry = nlohmann::json::parse(line);
        if (entry.value("event", "") == "closed") ports.push_back(entry["client_port"]);
    }
    return ports;
}

Answer await_answer(const std::function<void(Reply)>& start) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    start([promise](Answer answer) { promise->set_value(std::move(answer)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        throw std::runtime_error("the command never answered");
    }
    return future.get();
}

int closed_port() {
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket_fd);
    return ntohs(address.sin_port);
}

}  // namespace lumera::gateway::testing
