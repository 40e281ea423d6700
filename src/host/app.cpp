#include "host/app.h"

#include "gateway/gateway.h"
#include "host/app_identity.h"
#include "host/asset_store.h"
#include "host/bridge_script.h"
#include "host/command_bridge.h"
#include "host/runtime_lock.h"
#include "host/serving.h"
#include "host/worker_pool.h"
#include "platform/main_thread.h"
#include "platform/url_opener.h"
#include "platform/window_shell.h"

#include <cstdlib>
#include <iostream>
#include <utility>

namespace lumera::host {
namespace {

std::string data_directory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/" + std::string(identifier);
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/" + std::string(identifier);
}

platform::PageResponse serve(const std::string& uri) {
    const auto resolved =
        resolve_request(uri, app_origin, [](std::string_view path) { return find_stored_file(path) != nullptr; });
    if (resolved.miss_line) std::cerr << *resolved.miss_line << std::endl;
    // index.html is always stored (the build refuses a page without one).
    auto body = decompress(*find_stored_file(resolved.path));
    if (!body) {
        std::cerr << body.error() << std::endl;
        return {"", "text/plain", ""};
    }
    const auto type = content_type_for(resolved.path);
    return {std::move(*body), std::string(type), std::string(policy_for(uri, type))};
}

std::vector<std::string> top_frame_scripts(std::string_view token) {
    std::vector<std::string> scripts{bridge_script(token)};
#ifdef LUMERA_TEST_HOOKS
    // Test addresses and switches, handed to the page's test-hook code.
    static constexpr std::pair<const char*, std::string_view> test_hooks[] = {
        {"LUMERA_TEST_RUNTIME_URL", "__lumeraTestRuntimeUrl"},
        {"LUMERA_TEST_PYODIDE_URL", "__lumeraTestPyodideUrl"},
        {"LUMERA_TEST_PYODIDE_PACKAGES", "__lumeraTestPyodidePackages"},
    };
    for (const auto& [variable, global] : test_hooks) {
        if (const char* value = std::getenv(variable)) scripts.push_back(test_hook_script(global, value));
    }
#endif
    return scripts;
}

}  // namespace

std::expected<void, std::string> run_app() {
    static const auto credentials = platform::make_credential_store();
    const std::string token = make_bridge_token();
    const CommandBridge bridge(token, {
                                          .on_worker = run_on_worker,
                                          .on_main = platform::run_on_main,
                                          .start_url_opener = platform::start_url_opener,
                                          .ask_openai = gateway::ask_openai,
                                          .ask_ollama = gateway::ask_ollama,
                                          .credentials = credentials.get(),
                                      });
#ifdef LUMERA_DEV_SERVER
    const std::string page_origin(dev_server_origin);
#else
    const std::string page_origin(app_origin);
#endif
    const platform::ShellConfig config{
        .app_name = std::string(product_name),
        .version = std::string(version),
        .width = window_width,
        .height = window_height,
        .min_width = window_min_width,
        .min_height = window_min_height,
        .scheme = std::string(app_scheme),
        .app_origin = std::string(app_origin),
        .page_origin = page_origin,
        .start_url = page_origin + "/",
        .data_directory = data_directory(),
#ifdef LUMERA_TEST_HOOKS
        .quit_when_loaded = std::getenv("LUMERA_QUIT_WHEN_LOADED") != nullptr,
#endif
        .top_frame_scripts = top_frame_scripts(token),
        .message_handler = std::string(message_handler_name),
        .serve = serve,
        .on_message =
            [&bridge](const std::string& message, bool trusted, std::function<void(std::string)> deliver) {
                bridge.handle(message, trusted, Reply([deliver](const Answer& answer) { deliver(encode_answer(answer)); }));
            },
    };
    return platform::run_window(config);
}

}  // namespace lumera::host
