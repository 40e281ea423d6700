#include "host/app.h"

#include "gateway/gateway.h"
#include "host/app_identity.h"
#include "host/asset_store.h"
#include "host/bridge_script.h"
#include "host/command_bridge.h"
#include "host/decompressed_ahead.h"
#include "host/file_access.h"
#include "host/file_serving.h"
#include "host/runtime_cache.h"
#include "host/runtime_lock.h"
#include "host/save_file.h"
#include "host/serving.h"
#include "host/worker_pool.h"
#include "platform/app_directories.h"
#include "platform/main_thread.h"
#include "platform/open_dialog.h"
#include "platform/save_dialog.h"
#include "platform/url_opener.h"
#include "platform/window_shell.h"
#include "store/conversation_store.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

namespace lumera::host {
namespace {

// The page's settings live in the data directory, so it is the user's alone; the cache is
// kept apart from it, where the system expects caches.
std::expected<platform::AppDirectories, std::string> prepare_directories() {
    auto directories =
        platform::locate_app_directories(identifier, platform::current_directory_environment());
    if (!directories) return directories;
    for (const auto* path : {&directories->data, &directories->cache}) {
        if (auto made = platform::make_private_directory(*path); !made) return std::unexpected(made.error());
    }
    return directories;
}

// The page fetches off the origin only for the runtime while it loads; test builds add the
// local mirror and the native stand-in they point the page at.
std::string page_policy() {
    std::vector<std::string> sources;
    std::istringstream listed(LUMERA_PAGE_REMOTE_SOURCES);
    for (std::string address; listed >> address;) sources.push_back(address);
#ifdef LUMERA_TEST_HOOKS
    for (const char* variable : {"LUMERA_TEST_RUNTIME_URL", "LUMERA_TEST_PYODIDE_URL"}) {
        if (const char* value = std::getenv(variable)) sources.emplace_back(value);
    }
#endif
    return document_policy(sources);
}

const std::string& page_policy_text() {
    static const std::string policy = page_policy();
    return policy;
}

// The runtime's kept files, checked against their digests as they are read: 404 when absent,
// 410 when a damaged one has just been removed (the page names it if it cannot fetch it again).
// Asked for without a digest, the one copy kept under that file name is served.
platform::PageResponse serve_runtime_file(const std::string& uri, const std::string& name,
                                          const RuntimeCache& cache) {
    auto bytes = RuntimeCache::valid_name(name) ? cache.read(name) : cache.read_file(name);
    if (!bytes) return {"", "text/plain", "", bytes.error() == CacheMiss::damaged ? 410 : 404};
    const auto type = content_type_for(name);
    return {std::move(*bytes), std::string(type), std::string(policy_for(uri, type, page_policy_text()))};
}

platform::PageResponse serve_stored(const std::string& uri, DecompressedAhead& ahead) {
    const std::string& policy = page_policy_text();
    const auto resolved = resolve_request(
        uri, app_origin, [](std::string_view path) { return find_stored_file(path) != nullptr; });
    if (resolved.miss_line) std::cerr << *resolved.miss_line << std::endl;
    // index.html is always stored (the build refuses a page without one).
    auto ready = ahead.take(resolved.path);
    auto body = ready ? std::move(*ready) : decompress(*find_stored_file(resolved.path));
    if (!body) {
        std::cerr << body.error() << std::endl;
        return {"", "text/plain", ""};
    }
    const auto type = content_type_for(resolved.path);
    return {std::move(*body), std::string(type), std::string(policy_for(uri, type, policy))};
}

// Called from the web view's C callback, which an exception must not unwind through.
platform::PageResponse serve(const FileAccess& files, const RuntimeCache& cache, DecompressedAhead& ahead,
                             const std::string& uri) {
    try {
        if (auto file = serve_user_file(files, uri, page_policy_text())) return std::move(*file);
        if (auto name = requested_runtime_file(uri, app_origin)) return serve_runtime_file(uri, *name, cache);
        return serve_stored(uri, ahead);
    } catch (...) {
        return {"", "text/plain", ""};
    }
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

platform::ChooseSavePath save_path_chooser() {
#ifdef LUMERA_TEST_HOOKS
    // Tests read saved files from a folder of their own instead of answering a dialog.
    if (const char* dir = std::getenv("LUMERA_TEST_SAVE_DIR")) {
        return [dir = std::string(dir)](const std::string& name, platform::SavePathChosen done) {
            const std::string safe = is_plain_file_name(name) ? name : "download";
            platform::run_on_main([done, path = dir + "/" + safe] { done(path); });
        };
    }
#endif
    return platform::choose_save_path;
}

platform::ChooseOpenPath open_path_chooser() {
#ifdef LUMERA_TEST_HOOKS
    // Tests name the file "Locate…" picks; empty stands for cancelling.
    if (const char* path = std::getenv("LUMERA_TEST_LOCATE_FILE")) {
        return [path = std::string(path)](const std::string&, platform::OpenPathChosen done) {
            platform::run_on_main([done, path] { done(path.empty() ? std::nullopt : std::optional(path)); });
        };
    }
#endif
    return platform::choose_open_path;
}

// The paths the file chooser gave; under WebDriver the page gets files without the chooser, so
// tests name them (separated by ":") as if the user had chosen them there.
FileAccess* make_file_access() {
    auto* files = new FileAccess(std::string(app_origin));
#ifdef LUMERA_TEST_HOOKS
    if (const char* listed = std::getenv("LUMERA_TEST_CHOSEN_FILES")) {
        std::vector<std::string> paths;
        std::istringstream parts(listed);
        for (std::string path; std::getline(parts, path, ':');) {
            if (!path.empty()) paths.push_back(path);
        }
        files->chose(std::move(paths));
    }
#endif
    return files;
}

}  // namespace

std::expected<void, std::string> run_app() {
    // The document and its scripts, styles and font are ready long before the web process asks.
    static auto* const ahead = new DecompressedAhead("/index.html", run_on_worker);
    const auto directories = prepare_directories();
    if (!directories) return std::unexpected(directories.error());
    static auto* const credentials = platform::make_credential_store().release();
    static const auto* const runtime_cache = new RuntimeCache(directories->cache + "/python-runtime");
    static auto* const server_credentials =
        platform::make_credential_store(platform::server_key_entry).release();
    const std::string token = make_bridge_token();
    static auto* const files = make_file_access();
    // Opened on a worker while the page loads: checking a large file never delays the window.
    // A failure here is answered to the page's first command, which tries again.
    static auto* const conversations =
        new store::ConversationStore(directories->data + "/conversations.sqlite3");
    run_on_worker([] { (void)conversations->open(); });
    // Worker tasks, the page's serving jobs and callbacks that land after the window closed
    // hold the bridge, the credential store and the configuration. None is ever destroyed, so
    // no task outlives what it holds, however the process ends. The application runs once.
    // Set once the web view exists; events before that have no page to go to.
    static platform::PagePush* const page_push = new platform::PagePush();
    static const auto* const bridge =
        new CommandBridge(token, {
                                     .on_worker = run_on_worker,
                                     .on_main = platform::run_on_main,
                                     .start_url_opener = platform::start_url_opener,
                                     .ask = gateway::ask,
                                     .list_ollama_models = gateway::list_ollama_models,
                                     .list_compatible_models = gateway::list_compatible_models,
                                     .push_to_page =
                                         [](const std::string& event) {
                                             if (*page_push) (*page_push)(event);
                                         },
                                     .credentials = credentials,
                                     .server_credentials = server_credentials,
                                     .choose_save_path = save_path_chooser(),
                                     .conversations = conversations,
                                     .files = files,
                                     .choose_open_path = open_path_chooser(),
                                     .runtime_cache = runtime_cache,
                                 });
#ifdef LUMERA_DEV_SERVER
    const std::string page_origin(dev_server_origin);
#else
    const std::string page_origin(app_origin);
#endif
    static const auto* const config = new platform::ShellConfig{
        .app_name = std::string(product_name),
        .app_id = std::string(identifier),
        .version = std::string(version),
        .width = window_width,
        .height = window_height,
        .min_width = window_min_width,
        .min_height = window_min_height,
        .scheme = std::string(app_scheme),
        .app_origin = std::string(app_origin),
        .page_origin = page_origin,
        .start_url = page_origin + "/",
        .data_directory = directories->data,
        .cache_directory = directories->cache,
#ifdef LUMERA_TEST_HOOKS
        .quit_when_loaded = std::getenv("LUMERA_QUIT_WHEN_LOADED") != nullptr,
#endif
        .top_frame_scripts = top_frame_scripts(token),
        .message_handler = std::string(message_handler_name),
        .serve = [](const std::string& uri) { return serve(*files, *runtime_cache, *ahead, uri); },
        .on_message =
            [](const std::string& message, bool trusted, std::function<void(std::string)> deliver) {
                bridge->handle(message, trusted, Reply::as_text(deliver));
            },
        .on_files_chosen = [](std::vector<std::string> paths) { files->chose(std::move(paths)); },
        .connect_push = [](platform::PagePush push) { *page_push = std::move(push); },
        .push_receiver = std::string(push_receiver),
        .choose_save_path = save_path_chooser(),
    };
    return platform::run_window(*config);
}

}  // namespace lumera::host
