#pragma once

// What the Win32 platform tests share: the child program beside the test program, a throwaway
// folder, and running the child through the command runner.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/folders.h"
#include "platform/win32/system/win32_command_runner.h"
#include "platform/win32/system/win32_shell.h"

namespace qav::platform::win32::test {

/// The child program's file name.
inline constexpr const char* kChildName = "qav-win32-test-child.exe";

/// Full path of the child program, which the build places beside the test program.
inline std::string ChildPath() {
    TWin32Shell shell;
    const std::string self = shell.ExecutablePath();
    return self.substr(0, self.find_last_of("\\/") + 1) + kChildName;
}

/// Bytes of a hex text ("6162" -> "ab").
inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

/// Hex text of bytes ("ab" -> "6162").
inline std::string ToHex(const std::string& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

/// A new folder below the temporary folder, named with Vietnamese letters and blanks, removed
/// with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag) {
        TWin32Shell shell;
        m_path = shell.GetTempFolder() + "Thư mục " + tag + " " + installer::UniqueFileName("kiểm tra");
        std::filesystem::create_directories(installer::Utf8Path(m_path));
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(installer::Utf8Path(m_path), ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// Without a trailing backslash.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// The lines and exit code of one run.
struct RunResult {
    std::vector<std::string> lines;
    std::uint32_t exitCode = 0;
};

/// Runs `commandLine` collecting its lines.
inline RunResult RunLines(TWin32CommandRunner& runner, const std::string& commandLine, bool rawOutput = false,
                          const std::string& workingFolder = {}) {
    RunResult result;
    std::string output;
    result.exitCode = runner.RunCommandLine(
        commandLine, output, [&](const std::string& line) { result.lines.push_back(line); }, rawOutput,
        nullptr, workingFolder);
    return result;
}

/// The child's command line: its quoted path, then the arguments as given.
inline std::string ChildCommand(const TWin32CommandRunner& runner, const std::string& arguments,
                                const std::string& childPath = ChildPath()) {
    return runner.QuoteArgument(childPath) + " " + arguments;
}

/// A copy of the child program under a name of its own, so that a test looking for its process
/// by name never meets the child of another test running at the same time.
class UniqueChild {
public:
    UniqueChild() : m_folder("con"), m_name(installer::UniqueFileName("qav-child.exe")) {
        std::filesystem::copy_file(installer::Utf8Path(ChildPath()), installer::Utf8Path(path()));
    }

    /// The file name, such as "qav-child-0123456789abcdef.exe".
    const std::string& name() const { return m_name; }
    std::string path() const { return m_folder.path() + "\\" + m_name; }

private:
    TempFolder m_folder;
    std::string m_name;
};

} // namespace qav::platform::win32::test
