#include "host/bridge_script.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <random>

namespace lumera::host {

std::string make_bridge_token() {
    std::random_device random;  // the kernel's generator on Linux
    std::string token;
    for (int i = 0; i < 8; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

std::string bridge_script(std::string_view token) {
    // The token lives only in this closure: a frame from another origin cannot read it, so a
    // message without it did not come from this script.
    return R"JS((() => {
  const handler = window.webkit.messageHandlers.)JS" +
           std::string(message_handler_name) + R"JS(;
  const token = )JS" + nlohmann::json(token).dump() +
           R"JS(;
  const invoke = (command, args) => {
    let message;
    try {
      message = JSON.stringify({ token, command: String(command), args: args ?? {} });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return handler.postMessage(message).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if ("err" in answer) throw answer.err;
        return answer.ok;
      },
      (error) => {
        throw String(error?.message ?? error);
      },
    );
  };
  Object.defineProperty(window, "__lumera", { value: Object.freeze({ invoke }) });
})();
)JS";
}

std::string test_hook_script(std::string_view global, std::string_view value) {
    return "window." + std::string(global) + " = " +
           nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ";\n";
}

}  // namespace lumera::host
