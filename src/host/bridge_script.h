#pragma once
// The page side of the command bridge, injected into the app's top frame before any page
// script: window.__lumera.invoke(name, args) -> Promise.

#include <string>
#include <string_view>

namespace lumera::host {

// The name under which the web view's script-message handler is registered.
inline constexpr std::string_view message_handler_name = "lumera";

// A fresh random token for this launch; only the injected script and the host know it.
std::string make_bridge_token();

std::string bridge_script(std::string_view token);

// Test builds only: exposes the test runtime's address to the page.
std::string test_runtime_script(std::string_view url);

}  // namespace lumera::host
