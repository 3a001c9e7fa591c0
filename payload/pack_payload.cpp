// qav-payload-pack: builds the installer's payload archive.
//   qav-payload-pack OUT.zip --pg DIR --schema FILE [--app NAME FILE]... [--level 0-9]
// The archive holds "postgreSQL17/..." (bin, lib and share of the PostgreSQL server in DIR),
// "chuan12.ZIP" (the inner archive with FILE stored as "chuan.sql") and each application file
// under NAME, all enciphered with the payload password. Both passwords come from
// installer/packed_passwords.h through the installer's settings, the installer's own source of
// them, so no password is ever written on a command line or into a build file.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_error.h"
#include "archive/zip_writer.h"
#include "installer/install_settings.h"

namespace fs = std::filesystem;
using qav::archive::ZipWriter;
using qav::archive::ZipWriterOptions;

namespace {

constexpr int kExitUsage = 2;
constexpr const char* kServerFolder = "postgreSQL17";
// The parts of the server's tree a running server needs.
constexpr const char* kServerParts[] = {"bin", "lib", "share"};

struct Options {
    fs::path out;
    fs::path pgDir;
    fs::path schema;
    std::vector<std::pair<std::string, fs::path>> apps;
    int level = 6;
};

int usage() {
    std::cerr
        << "usage: qav-payload-pack OUT.zip --pg DIR --schema FILE [--app NAME FILE]... [--level 0-9]\n";
    return kExitUsage;
}

std::string utf8Of(const fs::path& p) {
    const std::u8string u = p.generic_u8string();
    return std::string(u.begin(), u.end());
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Files of a build of the server that only serve building programs against it: static and
// Windows import libraries and the unversioned "libX.so" links (the programs load the versioned
// names).
bool isDevelopmentFile(const fs::path& p) {
    const std::string name = utf8Of(p.filename());
    if (endsWith(name, ".a") || endsWith(name, ".lib")) return true;
    return fs::is_symlink(fs::symlink_status(p)) && endsWith(name, ".so");
}

// Adds one part of the server's tree under "postgreSQL17/". Zip has no links: a link to a
// file is stored as a copy of the file; links to folders and special files are left out.
void addServerPart(ZipWriter& zip, const fs::path& root, const std::string& part) {
    const fs::path top = root / part;
    if (!fs::is_directory(top)) throw std::runtime_error("No folder " + utf8Of(top));
    std::vector<fs::path> paths{top};
    for (const auto& item : fs::recursive_directory_iterator(top))
        paths.push_back(item.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        const std::string name = std::string(kServerFolder) + "/" + utf8Of(p.lexically_relative(root));
        const bool link = fs::is_symlink(fs::symlink_status(p));
        const auto status = fs::status(p);
        if (fs::is_directory(status) && !link)
            zip.addDirectory(name, static_cast<std::uint32_t>(status.permissions() & fs::perms::mask));
        else if (fs::is_regular_file(status) && !isDevelopmentFile(p))
            zip.addFile(p, name);
    }
}

int pack(const Options& o) {
    const qav::installer::TInstallSettings settings = qav::installer::DefaultInstallSettings();
    const qav::installer::TPayloadNames& names = settings.names;

    // The inner archive is built beside the payload and kept there as a build product.
    const fs::path inner = o.out.parent_path() / names.innerArchive;
    {
        ZipWriterOptions innerOptions;
        innerOptions.password = settings.archivePassword.value();
        innerOptions.level = o.level;
        ZipWriter zip(inner, innerOptions);
        zip.addFile(o.schema, names.schemaScript);
        zip.close();
    }

    ZipWriterOptions options;
    options.password = settings.payloadPassword.value();
    options.level = o.level;
    ZipWriter zip(o.out, options);
    zip.addDirectory(kServerFolder);
    for (const char* part : kServerParts)
        addServerPart(zip, o.pgDir, part);
    zip.addFile(inner, names.innerArchive);
    for (const auto& [name, file] : o.apps)
        zip.addFile(file, name);
    zip.close();
    std::cout << utf8Of(o.out) << ": " << zip.entryCount() << " entries\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    Options o;
    o.out = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--pg" && hasValue) {
            o.pgDir = args[++i];
        } else if (a == "--schema" && hasValue) {
            o.schema = args[++i];
        } else if (a == "--app" && i + 2 < args.size()) {
            o.apps.emplace_back(args[i + 1], args[i + 2]);
            i += 2;
        } else if (a == "--level" && hasValue) {
            const std::string& level = args[++i];
            if (level.size() != 1 || level[0] < '0' || level[0] > '9') return usage();
            o.level = level[0] - '0';
        } else {
            return usage();
        }
    }
    if (o.pgDir.empty() || o.schema.empty()) return usage();
    try {
        return pack(o);
    } catch (const std::exception& ex) {
        std::cerr << "qav-payload-pack: " << ex.what() << "\n";
        return 1;
    }
}
