#pragma once
// The code inside the beginning of a JSON object that is still being written, so a growing
// reply can be shown as code rather than as JSON.

#include <string>
#include <string_view>

namespace lumera::gateway {

// The decoded beginning of the string under the object's "code" key, as far as `prefix`
// holds it whole: an escape or UTF-8 sequence cut off at the end is left out until the rest
// arrives. Empty while the key has not begun, or when the text is not such an object.
std::string code_so_far(std::string_view prefix);

// The same for the beginning of a message's text: the code of a JSON object, or of the first
// fenced block as far as it has come. Empty while neither has begun (prose shows nothing).
std::string code_so_far_in_text(std::string_view prefix);

}  // namespace lumera::gateway
