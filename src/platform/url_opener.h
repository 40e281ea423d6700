#pragma once

#include <string>

namespace lumera::platform {

// Starts the system's URL opener with `url` as its only argument, without a shell and
// without waiting for it. False when the opener could not be started.
bool start_url_opener(const std::string& url);

}  // namespace lumera::platform
