/*
 * Unpacks a stored page file in one call into a buffer of its recorded size.
 */
#include "host/asset_store.h"

#include <brotli/decode.h>

namespace lumera::host {

std::expected<std::string, std::string> decompress(const StoredFile& file) {
    std::string out(file.size, '\0');
    std::size_t out_size = out.size();
    const auto result = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &out_size,
                                                reinterpret_cast<uint8_t*>(out.data()));
    // Fewer bytes than recorded count as damage too; more do not fit the buffer and fail the
    // decoder.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) {
        return std::unexpected("stored file " + std::string(file.path) + " is damaged");
    }
    return out;
}

}  // namespace lumera::host
