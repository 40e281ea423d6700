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

// A success value already written as JSON text, valid UTF-8: a large answer built as text where
// it was read (a reopened conversation's stored records) is not parsed only to be written again.
struct Encoded {
    std::string json;
};

class Reply {
public:
    using Deliver = std::function<void(const Answer&)>;
    // Takes the answer as the page's bridge script reads it (see encode_answer).
    using DeliverText = std::function<void(std::string)>;

    // Answers go to `deliver` as values; an encoded one is parsed for it.
    explicit Reply(Deliver deliver);
    static Reply as_text(DeliverText deliver);

    // Must be called on the main thread, like every delivery to the page.
    void operator()(const Answer& answer) const;
    void operator()(Encoded answer) const;

private:
    struct Call;
    explicit Reply(std::shared_ptr<Call> call);
    std::shared_ptr<Call> call_;
};

// The JSON text the page's bridge script turns back into a resolved or rejected promise.
// Never fails: text that is not valid UTF-8 is repaired on the way.
std::string encode_answer(const Answer& answer);

}  // namespace lumera::host
