#pragma once
// Failures that escape: no exception may leave a main-loop callback, a worker task or the
// HTTP thread, since it would end the whole process. Where a call is known, the escaped
// failure becomes that call's failure text.

#include <string>

namespace lumera::common {

// The text of the exception being handled; call it only inside a catch block.
std::string escaped_failure() noexcept;

// Runs `work`, dropping anything it throws. The last resort around callbacks that no
// longer know their call; calls they held are answered when their replies are released.
template <class Work>
void run_contained(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

}  // namespace lumera::common
