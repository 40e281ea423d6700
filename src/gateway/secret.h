#pragma once
// A text holding a credential: its memory is overwritten with zeros when it is released.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lumera::gateway {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText();

    std::string_view view() const { return {data_.get(), size_}; }

private:
    void wipe() noexcept;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

}  // namespace lumera::gateway
