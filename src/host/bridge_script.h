#pragma once
// The page side of the command bridge, injected into the app's top frame before any page
// script: window.__lumera.invoke(name, args) -> Promise, and
// window.__lumera.listen(listener) for the events the host pushes.

#include <string>
#include <string_view>

namespace lumera::host {

// The name under which the web view's script-message handler is registered.
inline constexpr std::string_view message_handler_name = "lumera";

// The script the host hands each pushed event to, as the text argument `event`.
inline constexpr std::string_view push_receiver = "window.__lumera.receive(event);";

// A fresh random token for this launch; only the injected script and the host know it.
std::string make_bridge_token();

std::string bridge_script(std::string_view token);

// Test builds only: sets a page global to a text (test addresses and switches).
std::string test_hook_script(std::string_view global, std::string_view value);

}  // namespace lumera::host
