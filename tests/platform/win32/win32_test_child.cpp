// A small console program that the Win32 platform tests start:
//   bytes HEX [CODE]  writes the bytes in one write and exits with CODE (default 0)
//   args ARG...       writes the UTF-8 of each argument as hex, one line each
//   cwd               writes the UTF-8 of its current folder as hex
//   ticks             writes "tick" lines until its output is closed
//   sleep             waits until it is ended
//   lock              exits with 0 when it could take the installers' run lock, else 1

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/common/win_text.h"
#include "platform/win32/system/win32_run_lock.h"

namespace {

using qav::platform::win32::Narrow;

bool writeOut(const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
                       &written, nullptr) != 0;
}

std::string hexOf(const std::string& text) {
    std::string hex;
    char part[3];
    for (char c : text) {
        std::snprintf(part, sizeof part, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += part;
    }
    return hex;
}

std::string bytesOfHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    if (args.size() < 2) return 2;
    const std::string& mode = args[1];

    if (mode == "bytes" && args.size() >= 3) {
        writeOut(bytesOfHex(args[2]));
        return args.size() >= 4 ? static_cast<int>(std::stoul(args[3])) : 0;
    }
    if (mode == "args") {
        std::string out;
        for (std::size_t i = 2; i < args.size(); ++i)
            out += hexOf(args[i]) + "\n";
        writeOut(out);
        return 0;
    }
    if (mode == "cwd") {
        wchar_t folder[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, folder);
        writeOut(hexOf(Narrow(folder)) + "\n");
        return 0;
    }
    if (mode == "ticks") {
        while (writeOut("tick\r\n"))
            ::Sleep(20);
        return 0;
    }
    if (mode == "sleep") {
        ::Sleep(INFINITE);
        return 0;
    }
    if (mode == "lock") {
        qav::platform::win32::TWin32RunLock lock;
        return lock.TryAcquire({}) ? 0 : 1;
    }
    return 2;
}
