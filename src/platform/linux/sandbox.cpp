/*
 * Finds out whether WebKit's sandbox can start here and, if so, turns it on for a web context.
 * start_sandbox_check() and enable_sandbox() share one check result, and the context is touched
 * only after a success. The check goes from the user's waiver to the two executables to a trial
 * run, stopping at the first answer.
 */
#include "platform/linux/sandbox.h"

#include "platform/linux/early_result.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lumera::platform {
namespace {

// Where Debian's WebKitGTK looks for them; it takes no other path.
constexpr const char* bubblewrap = "/usr/bin/bwrap";
constexpr const char* dbus_proxy = "/usr/bin/xdg-dbus-proxy";
constexpr std::string_view way_out = "; WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 runs Lumera without it";

// Unset or exactly "0" keeps the check; any other value waives it, even an empty one.
bool waived_by_user() {
    const char* value = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    return value != nullptr && std::strcmp(value, "0") != 0;
}

// Null, empty text and text that opens with a newline all give "no reason given"; "a\nb" gives
// "a".
std::string first_line(const char* text) {
    std::string_view line = text != nullptr ? text : "";
    line = line.substr(0, line.find('\n'));
    return std::string(line.empty() ? "no reason given" : line);
}

// Asks bubblewrap for the namespaces WebKit asks it for; the reason is bubblewrap's own.
std::expected<void, std::string> probe_namespaces() {
    const char* probe[] = {
        bubblewrap, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "true", nullptr,
    };
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(probe), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                                  nullptr, nullptr, nullptr, &errors, &status, &error);
    // Copied before both sources are freed below. GLib sets `error` only when the spawn itself
    // failed, so it is read only then.
    const std::string why = ran ? first_line(errors) : first_line(error->message);
    g_free(errors);
    if (error != nullptr) g_error_free(error);
    // `ran` says only that bubblewrap started; a refused namespace shows in its exit status.
    if (ran && g_spawn_check_wait_status(status, nullptr)) return {};
    return std::unexpected(why);
}

std::expected<void, std::string> check_sandbox() {
    if (waived_by_user()) return {};
    for (const char* tool : {bubblewrap, dbus_proxy}) {
        if (!g_file_test(tool, G_FILE_TEST_IS_EXECUTABLE)) {
            return std::unexpected("the page's sandbox needs " + std::string(tool) +
                                   ", which is not installed" + std::string(way_out));
        }
    }
    if (auto probed = probe_namespaces(); !probed) {
        return std::unexpected("the page's sandbox cannot start on this machine (" + probed.error() + ")" +
                               std::string(way_out));
    }
    return {};
}

// Built on first use, so both callers reach the same check whichever comes first.
EarlyResult<std::expected<void, std::string>>& sandbox_check() {
    static EarlyResult<std::expected<void, std::string>> check(check_sandbox);
    return check;
}

}  // namespace

void start_sandbox_check() { sandbox_check().start(); }

std::expected<void, std::string> enable_sandbox(WebKitWebContext* context) {
    const auto checked = sandbox_check().get();
    if (!checked) return checked;
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    return {};
}

}  // namespace lumera::platform
