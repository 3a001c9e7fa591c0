// qav-win-sampler: measures how long the installer's window keeps the user waiting.
//   qav-win-sampler --out FILE [--stop FILE] [--timeout SECONDS]
// Waits for the window of class "TForm16" to appear, then every 100 ms sends it WM_NULL and
// times the answer, until the window is gone, the stop file exists or the time is up. A window
// that takes longer than 5 s to answer a message is what Windows marks "(Not Responding)"; the
// installer must never come near that. FILE receives UTF-8 lines "samples: N", "slowest-ms: N"
// (the longest wait for one answer) and "slow: MS" for each answer slower than 250 ms. Exit
// code 0 when the window was sampled, 1 when it never appeared, 2 for a bad command line.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kMainClass = L"TForm16";
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr long long kSlowMs = 250;

struct Options {
    std::wstring out;
    std::wstring stop;
    int timeoutSeconds = 1800;
};

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring key = argv[i];
        const std::wstring value = argv[i + 1];
        if (key == L"--out")
            o.out = value;
        else if (key == L"--stop")
            o.stop = value;
        else if (key == L"--timeout")
            o.timeoutSeconds = std::stoi(value);
        else
            return false;
    }
    return !o.out.empty() && argc % 2 == 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("usage: qav-win-sampler --out FILE [--stop FILE] [--timeout SECONDS]\n", stderr);
        return 2;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    const auto stopped = [&] {
        std::error_code ec;
        return Clock::now() > deadline ||
               (!options.stop.empty() && std::filesystem::exists(std::filesystem::path(options.stop), ec));
    };
    std::ofstream out(std::filesystem::path(options.out), std::ios::binary | std::ios::trunc);

    HWND window = nullptr;
    while (window == nullptr && !stopped()) {
        window = ::FindWindowW(kMainClass, nullptr);
        if (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window == nullptr) {
        out << "samples: 0\n";
        return 1;
    }

    long long samples = 0;
    long long slowest = 0;
    while (::IsWindow(window) && !stopped()) {
        const auto sent = Clock::now();
        DWORD_PTR result = 0;
        // No time limit of our own: the time it takes is the measurement. A window that is
        // destroyed meanwhile ends the call.
        const LRESULT answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &result);
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
        if (answered == 0 && !::IsWindow(window)) break;
        ++samples;
        if (ms > slowest) slowest = ms;
        if (ms > kSlowMs) {
            out << "slow: " << ms << "\n";
            out.flush();
        }
        std::this_thread::sleep_for(kInterval);
    }
    out << "samples: " << samples << "\n"
        << "slowest-ms: " << slowest << "\n";
    return 0;
}
