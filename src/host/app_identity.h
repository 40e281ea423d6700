#pragma once
// The application's fixed identity and window configuration.

#include <string_view>

namespace lumera::host {

inline constexpr std::string_view product_name = "Lumera";
inline constexpr std::string_view version = "0.1.0";
inline constexpr std::string_view identifier = "com.lumera.ai";

// The origin never changes between launches: the page's local storage belongs to it.
inline constexpr std::string_view app_scheme = "lumera";
inline constexpr std::string_view app_origin = "lumera://app";
inline constexpr std::string_view dev_server_origin = "http://127.0.0.1:3000";

inline constexpr int window_width = 960;
inline constexpr int window_height = 600;
inline constexpr int window_min_width = 600;
inline constexpr int window_min_height = 400;

}  // namespace lumera::host
