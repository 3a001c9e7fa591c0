// qav-win-driver: plays the user of the Windows installer for the end-to-end test.
//   qav-win-driver --setup EXE --dir FOLDER --out FILE [--keys] [--shot-ready FILE --shot-done FILE]
//                  [--presses N] [--timeout SECONDS]
//   qav-win-driver --setup EXE --args ARGUMENTS --out FILE [--timeout SECONDS]
// Starts EXE, waits for its window, notes the folder it proposes ("folder: TEXT"), types FOLDER
// into the folder box and presses the install button (N times with --presses, each press after
// the box of the one before, "press: N" lines between). While the sequence runs it notes every
// wait window's text and answers message boxes with OK; the first box ends the run (every path
// of the sequence ends with exactly one). It
// then reads the memo, optionally lets a screenshot be taken (writes the ready file, waits for
// the done file), closes the window and waits for the program's exit code. With --keys it uses
// the keyboard instead: Tab from the focused control round the window ("focus: NAME" for the
// first, then "tab: NAME" lines), Enter in the folder box to install, Esc at the end to close
// ("esc: closed"). With --args and no --dir, EXE runs with ARGUMENTS on its command line and
// must end by itself; every window it shows is a "shown: CLASS: TITLE" line. FILE receives
// UTF-8 lines "wait: TEXT", "box: TEXT", "memo: LINE" and "exit: CODE" besides; "driver: TEXT"
// says what went wrong. Exit code 0 when the run was driven to its end, 1 otherwise, 2 for a bad
// command line.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"

namespace {

using qav::platform::win32::Narrow;
using qav::platform::win32::UniqueHandle;
using qav::platform::win32::Widen;
using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kMainClass = L"TForm16";
constexpr int kFolderBoxId = 1002;
constexpr int kFolderButtonId = 1003;
constexpr int kInstallButtonId = 1004;
constexpr int kCancelButtonId = 1005;
constexpr int kMemoId = 1006;
constexpr int kWaitLabelId = 2001;
constexpr const wchar_t* kWaitClasses[] = {L"TFrmKvWait1", L"TFrmKvWait2", L"TFrmKvWait3"};
constexpr const wchar_t* kBoxClass = L"#32770";
// The static control of a standard message box that holds its text.
constexpr int kBoxTextId = 0xFFFF;
constexpr auto kPoll = std::chrono::milliseconds(50);
// ERROR_ELEVATION_REQUIRED, which mingw's winerror.h lacks.
constexpr DWORD kElevationRequired = 740;

struct Options {
    std::wstring setup;
    std::wstring dir;
    std::wstring out;
    std::wstring shotReady;
    std::wstring shotDone;
    std::wstring args;
    bool keys = false;
    int timeoutSeconds = 900;
    int presses = 1;
};

// The UTF-8 lines of the report, written as they come so that a stopped run still tells.
class Report {
public:
    explicit Report(const std::wstring& path) : m_out(path.c_str(), std::ios::binary | std::ios::trunc) {}
    bool ok() const { return static_cast<bool>(m_out); }
    void line(const std::string& kind, const std::string& text) {
        m_out << kind << ": " << text << "\n";
        m_out.flush();
    }

private:
    std::ofstream m_out;
};

std::wstring windowText(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, 5000, &copied))
        return {};
    text.resize(copied);
    return text;
}

std::wstring className(HWND hwnd) {
    wchar_t name[256] = {};
    const int n = ::GetClassNameW(hwnd, name, 256);
    return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

DWORD processOf(HWND hwnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// The visible top-level windows of class @p cls that belong to process @p pid.
std::vector<HWND> topWindows(const wchar_t* cls, DWORD pid) {
    struct Search {
        const wchar_t* cls;
        DWORD pid;
        std::vector<HWND> found;
    } search{cls, pid, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (processOf(hwnd) == s->pid && ::IsWindowVisible(hwnd) && className(hwnd) == s->cls)
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A control anywhere below @p parent with the ID @p id; null when there is none.
HWND control(HWND parent, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    ::EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (::GetDlgCtrlID(hwnd) != s->id) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::wstring& text) {
    std::vector<std::string> out;
    std::wstring line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'\r' || text[i] == L'\n') {
            if (i < text.size() && text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            if (i < text.size() || !line.empty()) out.push_back(Narrow(line));
            line.clear();
        } else {
            line += text[i];
        }
    }
    return out;
}

// The name of a control of the installer window, for the report.
std::string controlName(HWND hwnd) {
    if (hwnd == nullptr) return "none";
    switch (::GetDlgCtrlID(hwnd)) {
    case kFolderBoxId:
        return "folder box";
    case kFolderButtonId:
        return "folder button";
    case kInstallButtonId:
        return "Cài đặt";
    case kCancelButtonId:
        return "Hủy bỏ";
    case kMemoId:
        return "memo";
    default:
        return Narrow(className(hwnd));
    }
}

// The text of a message box: its text control, else every static control's text.
std::wstring boxText(HWND box) {
    if (HWND text = control(box, kBoxTextId)) return windowText(text);
    std::wstring all;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        if (className(child) == L"Static") all += windowText(child);
    return all;
}

bool fileExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Driver {
public:
    Driver(const Options& options, Report& report) : m_options(options), m_report(report) {
        m_deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    }

    bool run() {
        if (!start()) return false;
        if (m_options.dir.empty()) return watchWithoutWindow();
        const HWND main = waitForMainWindow();
        if (main == nullptr) return finish(nullptr, false);
        const HWND folder = control(main, kFolderBoxId);
        const HWND install = control(main, kInstallButtonId);
        if (folder == nullptr || install == nullptr) {
            m_report.line("driver", "the window has no folder box or no install button");
            return finish(main, false);
        }
        // The folder the window proposes before anything is typed.
        m_report.line("folder", Narrow(windowText(folder)));
        if (m_options.keys && !tabRound(main, folder)) return finish(main, false);
        ::SendMessageW(folder, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_options.dir.c_str()));
        bool ended = false;
        // Each press runs the whole sequence again in the same window; every run ends with a box.
        for (int press = 0; press < m_options.presses; ++press) {
            if (press > 0) m_report.line("press", std::to_string(press + 1));
            if (m_options.keys)
                ::PostMessageW(folder, WM_KEYDOWN, VK_RETURN, 0);
            else
                ::PostMessageW(install, BM_CLICK, 0, 0);
            ended = watchUntilFirstBox();
            if (!ended) break;
        }
        if (ended) readMemo(main);
        if (ended && !m_options.shotReady.empty()) screenshotPause();
        return finish(main, ended);
    }

private:
    bool start() {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring commandLine = L"\"" + m_options.setup + L"\"";
        if (!m_options.args.empty()) commandLine += L" " + m_options.args;
        if (!::CreateProcessW(m_options.setup.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &si, &pi)) {
            const DWORD error = ::GetLastError();
            m_report.line("driver",
                          "cannot start " + Narrow(m_options.setup) + ", error " + std::to_string(error));
            // The installer's manifest asks for administrator rights. Wine starts it elevated;
            // Windows refuses a parent without those rights, and starting the installer elevated
            // some other way would not help: a driver without them may not send messages to its
            // window.
            if (error == kElevationRequired)
                m_report.line("driver",
                              "the installer needs administrator rights: run the driver as administrator");
            return false;
        }
        m_process = UniqueHandle(pi.hProcess);
        UniqueHandle thread(pi.hThread);
        m_pid = pi.dwProcessId;
        return true;
    }

    bool timedOut() const { return Clock::now() > m_deadline; }

    // The control that has the keyboard focus in the installer's interface thread.
    HWND focusOf(HWND main) const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(main, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }

    // Waits up to five seconds for the focus to leave `from`; the control it went to.
    HWND focusAfter(HWND main, HWND from) const {
        const auto until = Clock::now() + std::chrono::seconds(5);
        HWND now = focusOf(main);
        while (now == from && Clock::now() < until) {
            std::this_thread::sleep_for(kPoll);
            now = focusOf(main);
        }
        return now;
    }

    // Presses Tab five times from the control that has the focus (which the window gives its
    // folder box when it shows), as the installer's message loop gets the key: once round.
    bool tabRound(HWND main, HWND folder) {
        HWND focus = focusAfter(main, nullptr);
        m_report.line("focus", controlName(focus));
        if (focus == nullptr) focus = folder;
        for (int i = 0; i < 5; ++i) {
            ::PostMessageW(focus, WM_KEYDOWN, VK_TAB, 0);
            focus = focusAfter(main, focus);
            m_report.line("tab", controlName(focus));
            if (focus == nullptr) return false;
        }
        return true;
    }

    // The program runs without the driver's help: it must end by itself, and every window it
    // shows is noted.
    bool watchWithoutWindow() {
        std::vector<HWND> seen;
        while (!exited() && !timedOut()) {
            noteShownWindows(seen);
            std::this_thread::sleep_for(kPoll);
        }
        noteShownWindows(seen);
        return finish(nullptr, exited());
    }

    void noteShownWindows(std::vector<HWND>& seen) {
        struct Search {
            DWORD pid;
            std::vector<HWND> found;
        } search{m_pid, {}};
        ::EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                if (processOf(hwnd) == s->pid && ::IsWindowVisible(hwnd)) s->found.push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        for (HWND hwnd : search.found) {
            if (std::find(seen.begin(), seen.end(), hwnd) != seen.end()) continue;
            seen.push_back(hwnd);
            m_report.line("shown", Narrow(className(hwnd)) + ": " + Narrow(windowText(hwnd)));
        }
    }
    bool exited() const { return ::WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0; }

    HWND waitForMainWindow() {
        while (!timedOut() && !exited()) {
            const auto windows = topWindows(kMainClass, m_pid);
            if (!windows.empty()) {
                m_report.line("window", Narrow(windowText(windows.front())));
                return windows.front();
            }
            std::this_thread::sleep_for(kPoll);
        }
        m_report.line("driver", exited() ? "the installer ended before its window showed"
                                         : "no installer window in time");
        return nullptr;
    }

    void noteWaitWindows() {
        for (const wchar_t* cls : kWaitClasses)
            for (HWND wait : topWindows(cls, m_pid)) {
                const HWND label = control(wait, kWaitLabelId);
                const std::wstring text = label != nullptr ? windowText(label) : windowText(wait);
                if (text != m_lastWait) m_report.line("wait", Narrow(text));
                m_lastWait = text;
            }
    }

    // Notes wait windows until a message box shows; answers it with OK. True when a box came.
    bool watchUntilFirstBox() {
        while (!timedOut()) {
            noteWaitWindows();
            const auto boxes = topWindows(kBoxClass, m_pid);
            if (!boxes.empty()) {
                const HWND box = boxes.front();
                std::this_thread::sleep_for(kPoll); // let the box finish painting its text
                for (const auto& line : linesOf(boxText(box)))
                    m_report.line("box", line);
                ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                while (::IsWindow(box) && !timedOut())
                    std::this_thread::sleep_for(kPoll);
                return !timedOut();
            }
            if (exited()) {
                m_report.line("driver", "the installer ended without a message box");
                return false;
            }
            std::this_thread::sleep_for(kPoll);
        }
        m_report.line("driver", "no message box in time");
        return false;
    }

    void readMemo(HWND main) {
        // The handler returns after its last box; its memo is then complete.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const HWND memo = control(main, kMemoId);
        if (memo == nullptr) {
            m_report.line("driver", "the window has no memo");
            return;
        }
        for (const auto& line : linesOf(windowText(memo)))
            m_report.line("memo", line);
    }

    void screenshotPause() {
        std::ofstream(m_options.shotReady.c_str(), std::ios::binary) << "ready\n";
        while (!fileExists(m_options.shotDone) && !timedOut())
            std::this_thread::sleep_for(kPoll);
    }

    // Esc in the window's focused control; true when the window closed within 30 seconds.
    bool closeWithEsc(HWND main) {
        HWND focus = focusOf(main);
        if (focus == nullptr) focus = control(main, kFolderBoxId);
        ::PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (::IsWindow(main) && Clock::now() < until)
            std::this_thread::sleep_for(kPoll);
        if (::IsWindow(main)) {
            m_report.line("driver", "Esc in " + controlName(focus) + " did not close the window");
            return false;
        }
        m_report.line("esc", "closed");
        return true;
    }

    // Closes the window (with Esc under --keys) and reports the exit code; stops the program
    // when it does not end.
    bool finish(HWND main, bool driven) {
        if (driven && m_options.keys && main != nullptr && ::IsWindow(main)) driven = closeWithEsc(main);
        if (main != nullptr && ::IsWindow(main)) ::PostMessageW(main, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(m_process.get(), 60000) != WAIT_OBJECT_0) {
            m_report.line("driver", "the installer did not end after its window was closed");
            ::TerminateProcess(m_process.get(), 255);
            ::WaitForSingleObject(m_process.get(), 10000);
            driven = false;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(m_process.get(), &code);
        m_report.line("exit", std::to_string(code));
        return driven;
    }

    const Options& m_options;
    Report& m_report;
    Clock::time_point m_deadline;
    UniqueHandle m_process;
    DWORD m_pid = 0;
    std::wstring m_lastWait;
};

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--keys") {
            o.keys = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        if (a == L"--setup")
            o.setup = value;
        else if (a == L"--dir")
            o.dir = value;
        else if (a == L"--out")
            o.out = value;
        else if (a == L"--shot-ready")
            o.shotReady = value;
        else if (a == L"--shot-done")
            o.shotDone = value;
        else if (a == L"--args")
            o.args = value;
        else if (a == L"--timeout")
            o.timeoutSeconds = std::stoi(value);
        else if (a == L"--presses")
            o.presses = std::stoi(value);
        else
            return false;
    }
    // Without a folder to type, the program runs by its command line alone.
    if (o.dir.empty() && (o.args.empty() || o.keys || !o.shotReady.empty())) return false;
    return !o.setup.empty() && !o.out.empty() && o.shotReady.empty() == o.shotDone.empty();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("usage: qav-win-driver --setup EXE --dir FOLDER --out FILE [--keys] "
                   "[--shot-ready FILE --shot-done FILE] [--presses N] [--timeout SECONDS]\n"
                   "       qav-win-driver --setup EXE --args ARGUMENTS --out FILE [--timeout SECONDS]\n",
                   stderr);
        return 2;
    }
    Report report(options.out);
    if (!report.ok()) return 2;
    Driver driver(options, report);
    return driver.run() ? 0 : 1;
}
