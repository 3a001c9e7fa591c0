#include "apps/qav-setup/setup_options.h"

namespace qav::setup {

const char* SetupUsage() {
    return "usage: qav-setup [--dir DIR] [--port N] [--yes] [--payload FILE]\n"
           "  --dir DIR       installation folder (default ~/QAV12)\n"
           "  --port N        port of a new database server (default 5433)\n"
           "  --yes           never ask\n"
           "  --payload FILE  the payload archive on disk in place of the embedded one\n";
}

std::optional<TSetupOptions> ParseSetupOptions(const std::vector<std::string>& args, std::string& error) {
    TSetupOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name == "--yes" || name == "-y") {
            options.yes = true;
            continue;
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        std::string value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (name == "--dir" || name == "--port" || name == "--payload") {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (name == "--dir") {
            if (value.empty()) {
                error = "--dir needs a folder";
                return std::nullopt;
            }
            options.dir = value;
        } else if (name == "--port") {
            int port = 0;
            bool digits = !value.empty() && value.size() <= 5;
            for (char c : value) {
                if (c < '0' || c > '9') digits = false;
                if (digits) port = port * 10 + (c - '0');
            }
            if (!digits || port < 1 || port > 65535) {
                error = "--port needs a number from 1 to 65535";
                return std::nullopt;
            }
            options.port = port;
        } else if (name == "--payload") {
            if (value.empty()) {
                error = "--payload needs a file";
                return std::nullopt;
            }
            options.payload = value;
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    return options;
}

std::string ExpandHome(const std::string& path, const std::string& home) {
    if (path == "~") return home;
    if (path.starts_with("~/")) return home + path.substr(1);
    return path;
}

} // namespace qav::setup
