#pragma once

// The command line of qav-setup.

#include <optional>
#include <string>
#include <vector>

namespace qav::setup {

struct TSetupOptions {
    std::string dir;     ///< --dir; empty: the settings' default (~/QAV12)
    int port = 0;        ///< --port; 0: the settings' default (5433)
    bool yes = false;    ///< --yes: never ask
    std::string payload; ///< --payload: a zip on disk standing for the embedded payload
    bool help = false;
};

/// Reads "--name value" and "--name=value"; nothing with `error` set on a bad command line.
std::optional<TSetupOptions> ParseSetupOptions(const std::vector<std::string>& args, std::string& error);

/// `path` with a leading "~" or "~/" made the home folder.
std::string ExpandHome(const std::string& path, const std::string& home);

/// The usage text.
const char* SetupUsage();

} // namespace qav::setup
