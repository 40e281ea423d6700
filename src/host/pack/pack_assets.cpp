// Build tool: compresses every file of the page's static build with Brotli (quality 11)
// and writes a blob of the compressed bytes plus a C++ table that finds a file by its
// absolute path in constant time (hash and displace: one displacement per bucket).
//
// usage: lumera_pack_assets <page build dir> <out.cpp> <out.bin>

#include "host/perfect_hash.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lumera::host::seeded_hash;

namespace {

struct Packed {
    std::string path;
    std::size_t offset = 0;
    std::size_t stored = 0;
    std::size_t size = 0;
};

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string compress(const std::string& raw) {
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 64, '\0');
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(out_size);
    return out;
}

// The text as it reads between the quotes of a C++ string literal.
std::string escaped(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string cpp_string(std::string_view text) {
    std::string out(1, '"');
    out += escaped(text);
    out += '"';
    return out;
}

struct Table {
    std::vector<std::uint32_t> displacement;  // per bucket
    std::vector<std::int32_t> slot;           // file index or -1
};

// Buckets are placed largest first; each gets the first displacement that sends all its
// keys to free, distinct slots. With ~1.25 slots per key this ends after a few tries.
Table build_table(const std::vector<Packed>& files) {
    const std::size_t n = files.size();
    const std::size_t bucket_count = std::max<std::size_t>(1, n / 3);
    const std::size_t slot_count = n + n / 4 + 1;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        buckets[seeded_hash(0, files[i].path) % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

    Table table{std::vector<std::uint32_t>(bucket_count, 0), std::vector<std::int32_t>(slot_count, -1)};
    for (std::size_t b : order) {
        if (buckets[b].empty()) continue;
        for (std::uint32_t d = 1;; ++d) {
            std::vector<std::size_t> taken;
            bool fits = true;
            for (std::size_t i : buckets[b]) {
                std::size_t s = seeded_hash(d, files[i].path) % slot_count;
                if (table.slot[s] != -1 || std::ranges::find(taken, s) != taken.end()) {
                    fits = false;
                    break;
                }
                taken.push_back(s);
            }
            if (!fits) continue;
            for (std::size_t k = 0; k < taken.size(); ++k) {
                table.slot[taken[k]] = static_cast<std::int32_t>(buckets[b][k]);
            }
            table.displacement[b] = d;
            break;
        }
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: lumera_pack_assets <page build dir> <out.cpp> <out.bin>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path out_cpp = argv[2];
    const fs::path out_bin = argv[3];

    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) sources.push_back(entry.path());
    }
    std::ranges::sort(sources);

    std::vector<Packed> files;
    std::string blob;
    for (const auto& source : sources) {
        const std::string raw = read_file(source);
        const std::string packed = compress(raw);
        if (packed.empty() && !raw.empty()) {
            std::cerr << "lumera_pack_assets: compressing " << source << " failed\n";
            return 1;
        }
        std::string path(1, '/');
        path += fs::relative(source, root).generic_string();
        files.push_back({std::move(path), blob.size(), packed.size(), raw.size()});
        blob += packed;
    }
    if (std::ranges::none_of(files, [](const Packed& f) { return f.path == "/index.html"; })) {
        std::cerr << "lumera_pack_assets: " << root << " has no index.html; was the page built?\n";
        return 1;
    }

    const Table table = build_table(files);

    std::ofstream(out_bin, std::ios::binary) << blob;

    std::ostringstream cpp;
    cpp << "// Generated by lumera_pack_assets. Do not edit.\n"
        << "#include \"host/perfect_hash.h\"\n#include \"host/stored_files.h\"\n\n"
        << "// The compressed bytes stay in the executable's read-only data, straight from the blob.\n"
        << "__asm__(\".section .rodata\\n.balign 16\\n.globl lumera_stored_blob\\n"
        << ".hidden lumera_stored_blob\\nlumera_stored_blob:\\n.incbin \\\""
        << escaped(fs::absolute(out_bin).string()) << "\\\"\\n.previous\\n\");\n"
        << "extern \"C\" const unsigned char lumera_stored_blob[];\n\n"
        << "namespace lumera::host {\nnamespace {\n\n"
        << "// " << files.size() << " files, " << blob.size() << " bytes stored.\n"
        << "const StoredFile files[] = {\n";
    for (const auto& f : files) {
        cpp << "    {" << cpp_string(f.path) << ", {lumera_stored_blob + " << f.offset << ", " << f.stored
            << "}, " << f.size << "},\n";
    }
    cpp << "};\n\nconst unsigned displacement[] = {";
    for (auto d : table.displacement) cpp << d << ",";
    cpp << "};\n\nconst int slot[] = {";
    for (auto s : table.slot) cpp << s << ",";
    cpp << "};\n\n}  // namespace\n\n"
        << "const StoredFile* find_stored_file(std::string_view path) {\n"
        << "    const auto bucket = seeded_hash(0, path) % std::size(displacement);\n"
        << "    const int index = slot[seeded_hash(displacement[bucket], path) % std::size(slot)];\n"
        << "    if (index < 0 || files[index].path != path) return nullptr;\n"
        << "    return &files[index];\n"
        << "}\n\n}  // namespace lumera::host\n";
    std::ofstream(out_cpp) << cpp.str();
    return 0;
}
