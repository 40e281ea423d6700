#pragma once
// The one answer to one page call. Copies share the call; the first answer wins and
// later ones are ignored, and a call whose last copy goes away unanswered is answered
// with a failure, so the page's promise never hangs.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace lumera::host {

// A success value (a text, or null) or a failure text.
using Answer = std::expected<nlohmann::json, std::string>;

class Reply {
public:
    using Deliver = std::function<void(const Answer&)>;

    explicit Reply(Deliver deliver);

    // Must be called on the main thread, like every delivery to the page.
    void operator()(const Answer& answer) const;

private:
    struct Call;
    std::shared_ptr<Call> call_;
};

// The JSON text the page's bridge script turns back into a resolved or rejected promise.
// Never fails: text that is not valid UTF-8 is repaired on the way.
std::string encode_answer(const Answer& answer);

}  // namespace lumera::host
