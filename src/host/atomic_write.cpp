#include "host/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace lumera::host {
namespace {

namespace fs = std::filesystem;

// Thread-safe, unlike strerror: files are written on worker threads.
std::string reason(int error) { return std::generic_category().message(error); }

// A hidden name beside the target, unlikely to be taken, short enough for any file system.
std::string temporary_name(const std::string& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::string_view digits = "0123456789abcdef";
    std::string suffix(12, '0');
    for (auto& c : suffix) c = digits[random() % digits.size()];
    return "." + name.substr(0, 200) + "." + suffix + ".tmp";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    // Close reports late write failures (on NFS, for one), so its result counts.
    int close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Zero, or the error number of the write or flush that failed.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view bytes) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected("cannot write " + path.string() + ": not a file name");
    }
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = directory / temporary_name(name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return std::unexpected("cannot create a temporary file in " + directory.string() + ": " +
                               reason(errno));
    }
    Descriptor file(fd);
    const auto abandon = [&](const std::string& step, int error) -> std::expected<void, std::string> {
        file.close();
        ::unlink(temporary.c_str());
        return std::unexpected(step + ": " + reason(error));
    };

    // A replaced file keeps its permission bits, never setuid, setgid or sticky (a saved file is
    // data, and the new bytes are not what a set-id bit was granted to); a new one gets the
    // usual ones (0666 less the umask).
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 0777);
    }

    if (const int error = write_all(fd, bytes)) return abandon("cannot write " + path.string(), error);
    if (file.close() != 0) return abandon("cannot write " + path.string(), errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return abandon("cannot replace " + path.string(), errno);
    }

    // The rename itself survives a crash only once the directory is on disk too.
    if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace lumera::host
