#include "gateway/secret.h"

#include <cstring>
#include <string.h>

namespace lumera::gateway {

SecretText::SecretText(std::string_view text)
    : data_(std::make_unique<char[]>(text.size() + 1)), size_(text.size()) {
    std::memcpy(data_.get(), text.data(), text.size());
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretText::~SecretText() { wipe(); }

void SecretText::wipe() noexcept {
    // explicit_bzero is not optimised away although the memory is freed right after.
    if (data_) explicit_bzero(data_.get(), size_ + 1);
}

void wipe_string(std::string& text) noexcept {
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace lumera::gateway
