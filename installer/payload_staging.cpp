#include "installer/payload_staging.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <istream>
#include <random>
#include <streambuf>
#include <system_error>

#include "archive/zip_directory.h"
#include "installer/folders.h"

namespace qav::installer {

namespace fs = std::filesystem;

namespace {

/// A read-only stream over bytes held in memory, so that the payload resource is read where it
/// lies instead of copied.
class TMemoryBuffer : public std::streambuf {
public:
    TMemoryBuffer(const unsigned char* data, std::size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        char* base = dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr();
        return seekTo(base + off);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        return seekTo(eback() + static_cast<off_type>(pos));
    }

private:
    pos_type seekTo(char* at) {
        if (at < eback() || at > egptr()) return pos_type(off_type(-1));
        setg(eback(), at, egptr());
        return pos_type(at - eback());
    }
};

std::string randomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 3; ++i)
        for (unsigned v = device(), n = 0; n < 4; ++n, v >>= 4)
            out += kDigits[v & 0xFu];
    return out;
}

[[noreturn]] void fail(const std::error_code& ec, const std::string& what, const fs::path& path) {
    throw std::system_error(ec, what + " " + PathToUtf8(path));
}

/// True when both regular files hold the same bytes.
bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec) return false;
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    if (!inA || !inB) return false;
    std::array<char, 65536> bufA{};
    std::array<char, 65536> bufB{};
    while (inA && inB) {
        inA.read(bufA.data(), bufA.size());
        inB.read(bufB.data(), bufB.size());
        if (inA.gcount() != inB.gcount()) return false;
        const auto n = static_cast<std::size_t>(inA.gcount());
        if (!std::equal(bufA.begin(), bufA.begin() + static_cast<std::ptrdiff_t>(n), bufB.begin()))
            return false;
    }
    return inA.eof() && inB.eof();
}

/// Puts the file `from` at `to`, replacing a file there. An installed file that already holds
/// the same bytes stays as it is: on Windows a running server's programs and libraries cannot
/// be replaced, and an upgrade with the same server must not fail on them. A rename across file
/// systems is not possible: the file is then copied beside its target and renamed over it.
void moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(to, ec)) && sameContent(from, to)) {
        fs::remove(from, ec);
        return;
    }
    fs::rename(from, to, ec);
    if (!ec) return;
    if (ec != std::errc::cross_device_link) fail(ec, "Cannot move into place", to);
    fs::path copy = to;
    copy += ".qav-new";
    fs::remove(copy, ec);
    fs::copy_file(from, copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(copy, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(copy, ignored);
        fail(ec, "Cannot move into place", to);
    }
}

/// Moves the content of the staged folder `from` into the installed folder `to`.
void mergeFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(from)) {
        const fs::path target = to / item.path().filename();
        const auto staged = item.symlink_status();
        const auto installed = fs::symlink_status(target, ec);
        if (fs::is_directory(staged)) {
            if (fs::is_directory(installed)) {
                mergeFolder(item.path(), target);
            } else if (!fs::exists(installed)) {
                fs::rename(item.path(), target, ec);
                if (ec == std::errc::cross_device_link) {
                    fs::create_directory(target, item.path(), ec);
                    if (!ec) mergeFolder(item.path(), target);
                }
                if (ec) fail(ec, "Cannot move into place", target);
            } else {
                fail(std::make_error_code(std::errc::not_a_directory), "A file is in the way of", target);
            }
        } else if (fs::is_directory(installed)) {
            fail(std::make_error_code(std::errc::is_a_directory), "A folder is in the way of", target);
        } else {
            moveFile(item.path(), target);
        }
    }
}

} // namespace

TPayloadStaging::TPayloadStaging(const std::string& installDir) : m_installDir(installDir) {
    fs::path install = Utf8Path(installDir);
    if (!install.has_filename()) install = install.parent_path();
    for (int attempt = 0;; ++attempt) {
        fs::path folder = install;
        folder += ".qav-staging-" + randomSuffix();
        std::error_code ec;
        if (fs::create_directory(folder, ec)) {
            m_folder = PathToUtf8(folder) + kPathDelim;
            return;
        }
        if (ec || attempt >= 10) {
            if (!ec) ec = std::make_error_code(std::errc::file_exists);
            fail(ec, "Cannot create the staging folder", folder);
        }
    }
}

TPayloadStaging::~TPayloadStaging() {
    std::error_code ec;
    fs::remove_all(Utf8Path(m_folder), ec);
}

void TPayloadStaging::MoveIntoPlace() {
    try {
        mergeFolder(Utf8Path(m_folder), Utf8Path(m_installDir));
    } catch (const std::exception& error) {
        throw TPayloadMoveError(error.what());
    }
}

std::uint64_t PayloadInstalledSize(const std::vector<unsigned char>& payload) {
    TMemoryBuffer buffer(payload.data(), payload.size());
    std::istream in(&buffer);
    std::uint64_t total = 0;
    for (const auto& entry : archive::readCentralDirectory(in, payload.size()))
        total += entry.uncompressedSize;
    return total;
}

} // namespace qav::installer
