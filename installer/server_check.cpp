/*
 * Decides from a service's command line whether the database server it starts belongs to this
 * installation. ParseServiceCommandLine splits the line into words with splitWords and takes the
 * first -D folder and the port of the first -o options that give one. CheckServiceCommandLine
 * compares both with the installation's data folder and port, the folder through SameFolder. A
 * missing folder or port is no mismatch; only a value present and different yields the
 * WrongServerText message. OtherServerOnPortText words the matching message for a server found on
 * the port.
 */
#include "installer/server_check.h"

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "installer/folders.h"

namespace qav::installer {

namespace {

namespace fs = std::filesystem;

/// Blank-separated words; a double-quoted stretch belongs to its word without the quotes.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        // A quote toggles quoting and starts a word, so `-D "C:\My Data"` gives the words -D and
        // C:\My Data, and a lone pair of quotes gives an empty word.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::optional<int> toPort(const std::string& text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars must use up the whole text and land in 1..65535: "5433x", "0" and "70000" all
    // give nothing.
    if (ec != std::errc() || ptr != end || value < 1 || value > 65535) return std::nullopt;
    return value;
}

/// The port of server options such as "-p 5433", "-p5433" or "--port=5433".
std::optional<int> portOfOptions(const std::string& options) {
    const auto words = splitWords(options);
    // The first word that looks like a port option decides, even when its value is no port: "-p x
    // -p 5433" gives nothing.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-p" && i + 1 < words.size()) return toPort(words[i + 1]);
        // A bare "-p" as the last word falls through to here, and its size of 2 lets it through
        // with nothing.
        if (words[i].starts_with("-p") && words[i].size() > 2) return toPort(words[i].substr(2));
        if (words[i].starts_with("--port=")) return toPort(words[i].substr(7));
    }
    return std::nullopt;
}

fs::path normalFolder(const std::string& text) {
    fs::path p = Utf8Path(text).lexically_normal();
    // Drops the trailing delimiter that lexically_normal keeps: "/var/lib/pg/" becomes
    // "/var/lib/pg", while a root such as "/" stays as it is.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

} // namespace

TServiceServer ParseServiceCommandLine(const std::string& commandLine) {
    TServiceServer server;
    const auto words = splitWords(commandLine);
    // Stops one word early because each option takes the word after it. The first -D wins, and -o
    // options are read until one yields a port.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "-D" && server.dataDir.empty())
            server.dataDir = words[i + 1];
        else if (words[i] == "-o" && !server.port)
            server.port = portOfOptions(words[i + 1]);
    }
    return server;
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // equivalent sets ec when either folder is missing; the comparison then falls back to the
    // normalized texts.
    if (fs::equivalent(Utf8Path(a), Utf8Path(b), ec) && !ec) return true;
    const fs::path na = normalFolder(a);
    const fs::path nb = normalFolder(b);
#ifdef _WIN32
    // Windows paths ignore case: the same file test above settles every folder that exists.
    const std::wstring wa = na.wstring();
    const std::wstring wb = nb.wstring();
    // Same length, then a per-character towlower compare.
    return wa.size() == wb.size() && std::equal(wa.begin(), wa.end(), wb.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
#else
    return na == nb;
#endif
}

std::string WrongServerText(const std::string& serviceName, const std::string& dataDir,
                            const std::optional<int>& port, const std::string& installDataDir,
                            int installPort) {
    return "Service " + serviceName +
           " không phải máy chủ PostgreSQL của thư mục cài đặt này (thư mục dữ liệu: " +
           (dataDir.empty() ? std::string("?") : dataDir) +
           ", cổng: " + (port ? std::to_string(*port) : "?") + "; cần: " + installDataDir + ", cổng " +
           std::to_string(installPort) + "). Chương trình cài đặt dừng lại và không thay đổi gì.";
}

std::string OtherServerOnPortText(const std::string& serviceName, int port, const std::string& foundDataDir,
                                  const std::string& installDataDir) {
    return "Máy chủ PostgreSQL trên cổng " + std::to_string(port) + " không phải của service " + serviceName +
           " (thư mục dữ liệu: " + foundDataDir + "; cần: " + installDataDir +
           "). Chương trình cài đặt dừng lại và không thay đổi gì.";
}

std::optional<std::string> CheckServiceCommandLine(const std::string& serviceName,
                                                   const std::string& commandLine,
                                                   const std::string& installDataDir, int installPort) {
    const TServiceServer server = ParseServiceCommandLine(commandLine);
    // An empty data folder or a missing port counts as agreeing, since the running server is
    // checked later.
    const bool otherFolder = !server.dataDir.empty() && !SameFolder(server.dataDir, installDataDir);
    const bool otherPort = server.port && *server.port != installPort;
    if (!otherFolder && !otherPort) return std::nullopt;
    return WrongServerText(serviceName, server.dataDir, server.port, installDataDir, installPort);
}

} // namespace qav::installer
