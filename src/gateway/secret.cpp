/*
 * Keeps a credential in a heap buffer of its own and overwrites that buffer before it is freed or
 * replaced.
 */
#include "gateway/secret.h"

#include "common/wipe.h"

#include <cstring>

namespace lumera::gateway {

SecretText::SecretText(std::string_view text)
    : data_(std::make_unique<char[]>(text.size() + 1)), size_(text.size()) {
    std::memcpy(data_.get(), text.data(), text.size());
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // Must come before the move below, which frees the old buffer at once.
        wipe();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretText::~SecretText() { wipe(); }

void SecretText::wipe() noexcept {
    if (data_) common::wipe(data_.get(), size_ + 1);
}

}  // namespace lumera::gateway
