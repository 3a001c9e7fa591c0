/*
 * Runs a program on Windows with NUL as stdin and inheritable file handles in a temporary folder
 * as stdout and stderr. It builds a command line quoted for the C runtime's parser and a sorted
 * wide environment block with the given variables plus SystemRoot and a PATH derived from it. It
 * waits without a timeout, closes its handles, and only then reads the two files, so the folder
 * can be deleted on return.
 */
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/win32/common/win_text.h"
#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using qav::platform::win32::Widen;

namespace qav::test {
namespace {

/// A kernel handle closed with its owner (file or process); empty when creation failed.
class OwnedHandle {
public:
    // CreateFileW signals failure with INVALID_HANDLE_VALUE and other calls with null; both become
    // null, so one bool test covers every case.
    explicit OwnedHandle(HANDLE h) : m_handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~OwnedHandle() {
        if (m_handle) ::CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HANDLE m_handle;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// One argument as the C runtime's command-line parser reads it back.
std::wstring quoteArgument(const std::wstring& arg) {
    // An argument without blanks or quotes passes as is. An empty one must still be quoted so that
    // it becomes "" and is not lost.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote is escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring variable(const wchar_t* name) {
    // The first call returns the needed size including the terminating NUL, or 0 when the variable
    // is missing. The second call returns the length without the NUL, so the resize drops it.
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

/// NAME=value strings, sorted as Windows keeps them, each ended by a NUL, the block by another.
std::wstring environmentBlock(const std::vector<std::string>& env) {
    std::vector<std::wstring> entries;
    for (const auto& e : env)
        entries.push_back(Widen(e));
    const std::wstring root = variable(L"SystemRoot");
    entries.push_back(L"SystemRoot=" + root);
    // PATH points at system32 and the Windows folder, both derived from SystemRoot.
    entries.push_back(L"PATH=" + root + L"\\system32;" + root);
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        // TRUE makes the ordinal comparison ignore case, so names such as PATH and Path sort
        // together.
        return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& e : entries) {
        block += e;
        block += L'\0';
    }
    // The extra NUL ends the block.
    block += L'\0';
    return block;
}

OwnedHandle openInheritable(const fs::path& path, DWORD access, DWORD disposition) {
    // bInheritHandle TRUE lets the child inherit the handle. Sharing in every mode lets the file
    // be opened again while the handle is open.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return OwnedHandle(::CreateFileW(path.wstring().c_str(), access,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

CapturedRun runCaptured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const fs::path& cwd) {
    CapturedRun result;
    // An empty argv runs nothing and reports exitCode -1 with empty output.
    if (argv.empty()) return result;
    TempFolder capture("qav-run-");
    {
        OwnedHandle in = openInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
        OwnedHandle out = openInheritable(capture.path() / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
        OwnedHandle err = openInheritable(capture.path() / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
        // Any handle that failed to open returns exitCode -1 without starting the program.
        if (!in || !out || !err) return result;

        std::wstring commandLine;
        for (const auto& a : argv) {
            if (!commandLine.empty()) commandLine += L' ';
            commandLine += quoteArgument(Widen(a));
        }
        std::wstring block = environmentBlock(env);
        // The application name is given as a full path with backslashes; it is not looked up on
        // PATH.
        const std::wstring program = fs::path(Widen(argv[0])).make_preferred().wstring();
        const std::wstring dir = cwd.empty() ? std::wstring() : fs::path(cwd).make_preferred().wstring();

        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in.get();
        si.hStdOutput = out.get();
        si.hStdError = err.get();
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, hence the mutable buffer. The wide block
        // needs CREATE_UNICODE_ENVIRONMENT, and TRUE passes the three standard handles.
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                              dir.empty() ? nullptr : dir.c_str(), &si, &pi))
            return result;
        OwnedHandle process(pi.hProcess);
        // The thread handle is unused but still owned, so that it gets closed.
        OwnedHandle thread(pi.hThread);
        ::WaitForSingleObject(process.get(), INFINITE);
        DWORD code = 0;
        // A DWORD code above INT_MAX turns negative in the cast. If the query fails, exitCode
        // stays -1.
        if (::GetExitCodeProcess(process.get(), &code)) result.exitCode = static_cast<int>(code);
    }
    // The handles closed when the block above ended, so the files are read with no open handle
    // from this process.
    result.out = slurp(capture.path() / "stdout");
    result.err = slurp(capture.path() / "stderr");
    return result;
}

} // namespace qav::test
