/*
 * Parses qav-setup's command line into TSetupOptions through the shared option parser, then checks
 * each value it found. --dir and --payload must not be empty, and --port must be a whole number
 * from 1 to 65535. Options that are absent keep their empty or zero defaults, which the settings
 * later replace. ExpandHome turns a leading tilde into the given home folder.
 */
#include "apps/qav-setup/setup_options.h"

#include "apps/command_line/command_line.h"

namespace qav::setup {

const char* SetupUsage() {
    return "usage: qav-setup [--dir DIR] [--port N] [--yes] [--payload FILE]\n"
           "  --dir DIR       installation folder (default ~/QAV12)\n"
           "  --port N        port of a new database server (default 5433)\n"
           "  --yes           never ask\n"
           "  --payload FILE  the payload archive on disk in place of the embedded one\n";
}

std::optional<TSetupOptions> ParseSetupOptions(const std::vector<std::string>& args, std::string& error) {
    static constexpr apps::OptionSpec kOptions[] = {
        {.name = "--dir"},
        {.name = "--port"},
        {.name = "--payload"},
        {.name = "--yes", .flag = true, .alias = "-y"},
        {.name = "--help", .flag = true, .alias = "-h"},
    };
    // A later option replaces an earlier one: wrappers add to a base command line.
    const auto values = apps::ParseOptions(args, kOptions, error, apps::Repeats::lastWins);
    // The shared parser has already filled in `error`.
    if (!values) return std::nullopt;
    TSetupOptions options;
    // A flag counts as given whenever it appears in the map, whatever its value.
    options.yes = values->count("--yes") > 0;
    options.help = values->count("--help") > 0;
    if (const auto dir = values->find("--dir"); dir != values->end()) {
        // "--dir=" with nothing after it arrives here as an empty value and is refused.
        if (dir->second.empty()) {
            error = "--dir needs a folder";
            return std::nullopt;
        }
        options.dir = dir->second;
    }
    if (const auto port = values->find("--port"); port != values->end()) {
        // "0" or "70000" gives nothing and is refused, while "5433" gives 5433.
        const auto number = apps::ParseWholeNumber(port->second, 1, 65535);
        if (!number) {
            error = "--port needs a number from 1 to 65535";
            return std::nullopt;
        }
        options.port = *number;
    }
    if (const auto payload = values->find("--payload"); payload != values->end()) {
        if (payload->second.empty()) {
            error = "--payload needs a file";
            return std::nullopt;
        }
        options.payload = payload->second;
    }
    return options;
}

std::string ExpandHome(const std::string& path, const std::string& home) {
    if (path == "~") return home;
    // With home "/home/a", "~/QAV12" gives "/home/a/QAV12", because substr(1) keeps the slash.
    // "~user" is not expanded.
    if (path.starts_with("~/")) return home + path.substr(1);
    return path;
}

} // namespace qav::setup
