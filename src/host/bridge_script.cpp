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
    // The token lives only in this closure and reaches no function the page can replace: the
    // message is put together by string concatenation and handed to the host's own
    // postMessage, taken with everything else invoke calls before any page script ran.
    const std::string head = "{\"token\":" + nlohmann::json(token).dump() + ",\"command\":";
    return R"JS((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.)JS" +
           std::string(message_handler_name) + R"JS(;
  const post = handler.postMessage;
  const apply = Reflect.apply;
  const { stringify, parse } = JSON;
  const { then } = Promise.prototype;
  const PromiseType = Promise;
  const reject = Promise.reject;
  const hasOwn = Object.hasOwn;
  const toText = String;
  const head = )JS" +
           nlohmann::json(head).dump() +
           R"JS(;
  const invoke = (command, args) => {
    let message;
    try {
      const encodedArgs = apply(stringify, undefined, [args ?? {}]);
      message = head + apply(stringify, undefined, [toText(command)]) +
        (encodedArgs === undefined ? "" : ',"args":' + encodedArgs) + "}";
    } catch (error) {
      return apply(reject, PromiseType, [toText(error)]);
    }
    return apply(then, apply(post, handler, [message]), [
      (reply) => {
        const answer = apply(parse, undefined, [reply]);
        if (hasOwn(answer, "err")) throw answer.err;
        return answer.ok;
      },
      (error) => {
        throw toText(error?.message ?? error);
      },
    ]);
  };
  // Events the host pushes on its own (an answer's progress) go to the one listener the page set.
  let listener;
  const listen = (received) => {
    listener = received;
  };
  const receive = (event) => {
    if (listener) apply(listener, undefined, [apply(parse, undefined, [event])]);
  };
  Object.defineProperty(window, "__lumera", { value: Object.freeze({ invoke, listen, receive }) });
})();
)JS";
}

std::string test_hook_script(std::string_view global, std::string_view value) {
    return "window." + std::string(global) + " = " +
           nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ";\n";
}

}  // namespace lumera::host
