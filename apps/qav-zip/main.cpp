// qav-zip: builds zip archives (the installer's payload) and lists them.
//   qav-zip create OUT.zip [--password-env VAR] [--level N] PATH...
//   qav-zip list ARCHIVE.zip
// The password comes from an environment variable so that it never shows in a command line.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "archive/zip_writer.h"

namespace fs = std::filesystem;
using namespace qav::archive;

namespace {

// Exit code of argument errors; other failures return 1.
constexpr int kExitUsage = 2;

int usage() {
    std::cerr << "usage: qav-zip create OUT.zip [--password-env VAR] [--level 0-9] PATH...\n"
                 "       qav-zip list ARCHIVE.zip\n"
                 "A folder is stored under its own name; FOLDER/. stores its content at the root.\n";
    return kExitUsage;
}

// Copies the path's UTF-8 bytes into a std::string, used for printing and for entry names.
std::string utf8Of(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

int create(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    const fs::path out = args[0];
    ZipWriterOptions options;
    std::vector<std::string> inputs;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // An option at the end with no value fails this test and falls through to the "--" branch,
        // which prints the usage.
        if (args[i] == "--password-env" && i + 1 < args.size()) {
            // The option's argument names the variable; that variable's value becomes the
            // password.
            const char* value = std::getenv(args[++i].c_str());
            if (!value || !*value) {
                std::cerr << "qav-zip: environment variable " << args[i] << " is not set or empty\n";
                return kExitUsage;
            }
            options.password = value;
        } else if (args[i] == "--level" && i + 1 < args.size()) {
            const std::string& level = args[++i];
            // Only one digit is accepted: "10" or "-1" print the usage.
            if (level.size() != 1 || level[0] < '0' || level[0] > '9') return usage();
            options.level = level[0] - '0';
        } else if (args[i].rfind("--", 0) == 0) {
            // Any other word starting with "--" is unknown; every other word is an input, so
            // options and paths may be mixed after OUT.zip.
            return usage();
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (inputs.empty()) return usage();

    ZipWriter writer(out, options);
    for (const auto& input : inputs) {
        const fs::path p(input);
        // "dir/." has the filename ".", so the folder's content is added with an empty prefix at
        // the archive root.
        if (p.filename() == ".") {
            writer.addTree(p, "");
        } else if (fs::is_directory(p)) {
            fs::path whole = fs::absolute(p).lexically_normal();
            // Example: "dir/" normalises to "/cwd/dir/" with an empty filename, and its parent
            // "/cwd/dir" gives "dir"; ".." seen from "/a/b" normalises to "/a/" and is stored as
            // "a".
            if (whole.filename().empty()) whole = whole.parent_path(); // "dir/"
            writer.addTree(p, utf8Of(whole.filename()));
        } else if (fs::is_regular_file(p)) {
            // A file is stored under its own name only, without the folders that led to it.
            writer.addFile(p, utf8Of(p.filename()));
        } else {
            std::cerr << "qav-zip: no such file or folder: " << input << "\n";
            // An input that does not exist stops at once with exit code 1, before close() is
            // called.
            return 1;
        }
    }
    writer.close();
    // entryCount is read after close, once every entry was written.
    std::cout << utf8Of(out) << ": " << writer.entryCount() << " entries\n";
    return 0;
}

int list(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    ZipArchive zip;
    zip.FileName = args[0];
    zip.OpenArchive();
    // One tab-separated line per entry: uncompressed size, compressed size, "E" for enciphered or
    // "-", then the name.
    for (const auto& e : zip.Entries())
        std::cout << e.uncompressedSize << "\t" << e.compressedSize << "\t" << (e.isEncrypted() ? "E" : "-")
                  << "\t" << e.name << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "create") return create(args);
        if (command == "list") return list(args);
    } catch (const std::exception& ex) {
        // Errors from the writer or the archive reader end here with exit code 1.
        std::cerr << "qav-zip: " << ex.what() << "\n";
        return 1;
    }
    return usage();
}
