/*
 * Runs a Python script as a child process whose standard output is a pipe, and takes the port from
 * the first line it prints. The constructor blocks until that line arrives, so base() is usable as
 * soon as the object exists, and the destructor ends the child.
 */
#pragma once
// The fake model server of tests/fakes on an ephemeral loopback port, for the benchmarks.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace lumera::bench {

class FakeModelServer {
public:
    // `arguments` follow the script's own, e.g. {"--ollama-code", "print(1)"}.
    explicit FakeModelServer(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args = {"/usr/bin/python3", LUMERA_FAKE_SERVER};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so args must not change until the spawn
        // has returned.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        // While the parent holds a write end, the read loop would see no end of file if the child
        // exited without printing a line.
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        port_ = std::stoi(line);
    }
    ~FakeModelServer() {
        kill(pid_, SIGTERM);
        // Reaps the child, which would otherwise stay a zombie while the benchmark runs on.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and wait for the same process a second time.
    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace lumera::bench
