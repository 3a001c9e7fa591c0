#include "platform/win32/system/win32_command_runner.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "installer/install_settings.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

namespace {

static_assert(MAX_LEADBYTES == 12, "lead byte ranges as GetCPInfo gives them");

/// Owns the block that GetEnvironmentStringsW hands out.
class EnvironmentStrings {
public:
    EnvironmentStrings() : m_block(::GetEnvironmentStringsW()) {}
    ~EnvironmentStrings() {
        if (m_block != nullptr) ::FreeEnvironmentStringsW(m_block);
    }
    EnvironmentStrings(const EnvironmentStrings&) = delete;
    EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;

    const wchar_t* get() const { return m_block; }

private:
    wchar_t* m_block;
};

/// True when the "NAME=value" entry sets one of the installer's password variables (names
/// compared without case, as Windows does).
bool isSecretEntry(std::wstring_view entry) {
    for (const char* name :
         {installer::kDbPasswordEnv, installer::kPayloadPasswordEnv, installer::kArchivePasswordEnv}) {
        const std::size_t length = std::strlen(name);
        if (entry.size() <= length || entry[length] != L'=') continue;
        bool same = true;
        for (std::size_t i = 0; i < length && same; ++i) {
            const wchar_t c = entry[i];
            const wchar_t upper = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
            same = upper == static_cast<wchar_t>(name[i]);
        }
        if (same) return true;
    }
    return false;
}

/// The caller's environment without the installer's passwords, as a block for CreateProcessW;
/// empty when it holds none of them, and the child then simply inherits the caller's.
std::wstring childEnvironmentBlock() {
    EnvironmentStrings strings;
    if (strings.get() == nullptr) return {};
    std::wstring block;
    bool dropped = false;
    for (const wchar_t* entry = strings.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        if (isSecretEntry(text)) {
            dropped = true;
            continue;
        }
        block.append(text);
        block.push_back(L'\0');
    }
    if (!dropped) return {};
    if (block.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

bool isBreakOrBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"';
}

} // namespace

TCodePageChunkDecoder::TCodePageChunkDecoder(unsigned codePage)
    : m_codePage(codePage == 0 ? ::GetACP() : codePage) {
    if (m_codePage == CP_UTF8) return;
    CPINFO info{};
    if (::GetCPInfo(m_codePage, &info) && info.MaxCharSize == 2) {
        m_doubleByte = true;
        std::copy(info.LeadByte, info.LeadByte + MAX_LEADBYTES, m_leadRanges);
    }
}

std::size_t TCodePageChunkDecoder::incompleteTail(const std::string& bytes) const {
    if (m_codePage == CP_UTF8) {
        // The last byte that is not a continuation byte tells how long its sequence is.
        const std::size_t size = bytes.size();
        for (std::size_t back = 1; back <= std::min<std::size_t>(4, size); ++back) {
            const auto b = static_cast<unsigned char>(bytes[size - back]);
            if ((b & 0xC0) == 0x80) continue;
            const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return back < need ? back : 0;
        }
        return 0;
    }
    if (!m_doubleByte) return 0;
    // A trail byte may look like a lead byte, so the characters are walked from the start.
    auto isLead = [this](unsigned char b) {
        for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && (m_leadRanges[i] != 0 || m_leadRanges[i + 1] != 0);
             i += 2)
            if (b >= m_leadRanges[i] && b <= m_leadRanges[i + 1]) return true;
        return false;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (!isLead(static_cast<unsigned char>(bytes[i]))) {
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) return 1;
        i += 2;
    }
    return 0;
}

std::string TCodePageChunkDecoder::Decode(const char* bytes, std::size_t count) {
    m_held.append(bytes, count);
    const std::size_t complete = m_held.size() - incompleteTail(m_held);
    std::string text = m_held.substr(0, complete);
    m_held.erase(0, complete);
    return CodePageToUtf8(text, m_codePage);
}

std::string TCodePageChunkDecoder::Flush() {
    return CodePageToUtf8(std::exchange(m_held, std::string()), m_codePage);
}

TWin32CommandRunner::TWin32CommandRunner(unsigned outputCodePage) : m_outputCodePage(outputCodePage) {}

std::uint32_t TWin32CommandRunner::RunCommandLine(const std::string& commandLine, std::string& output,
                                                  const installer::LineCallback& onLine, bool rawOutput,
                                                  std::atomic<bool>* abort,
                                                  const std::string& workingFolder) {
    std::uint32_t exitCode = installer::kNoExitCode;
    installer::TOutputSplitter splitter(onLine, rawOutput);

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.lpSecurityDescriptor = nullptr;
    inherit.bInheritHandle = TRUE;
    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!::CreatePipe(&readHandle, &writeHandle, &inherit, 0)) return ::GetLastError();
    UniqueHandle readEnd(readHandle);
    UniqueHandle writeEnd(writeHandle);
    // The reading end stays ours: a child holding it would block on a full pipe forever once
    // the runner stops reading, instead of failing its writes.
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();

    // CreateProcessW may write into the command line, so it gets a private copy.
    std::wstring line = Widen(commandLine);
    const std::wstring folder = Widen(workingFolder);
    std::wstring environment = childEnvironmentBlock();
    DWORD flags = NORMAL_PRIORITY_CLASS;
    if (!environment.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                          environment.empty() ? nullptr : environment.data(),
                          folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        // Not started: no output, no exit code.
        readEnd.reset();
        writeEnd.reset();
        splitter.Finish(output);
        return exitCode;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    // Only the child holds the write end now, so reading ends when it (and whatever it started)
    // has closed its output.
    writeEnd.reset();
    if (abort) *abort = false;
    TCodePageChunkDecoder decoder(m_outputCodePage);
    // Converted text can be longer than the bytes read; the splitter takes it in chunks.
    auto split = [&splitter](const std::string& text) {
        for (std::size_t at = 0; at < text.size(); at += installer::kMaxOutputChunk)
            splitter.SplitOutputChunk(text.data() + at,
                                      std::min(installer::kMaxOutputChunk, text.size() - at));
    };
    try {
        char buffer[installer::kOutputBufferSize] = {};
        for (;;) {
            if (abort && *abort) break;
            DWORD count = 0;
            if (!::ReadFile(readEnd.get(), buffer, static_cast<DWORD>(installer::kMaxOutputChunk), &count,
                            nullptr) ||
                count == 0)
                break;
            // The chunk's text ends at its first zero byte; what follows in the same chunk is lost,
            // and so is the rest of a character cut there.
            const std::size_t length = ::strnlen(buffer, count);
            split(decoder.Decode(buffer, length));
            if (length < count) split(decoder.Flush());
        }
        split(decoder.Flush());
    } catch (...) {
        // The callback failed: end the command, wait for it and let the error go on.
        readEnd.reset();
        ::TerminateProcess(process.get(), installer::kAbortedExitCode);
        ::WaitForSingleObject(process.get(), INFINITE);
        throw;
    }

    if (abort && *abort) ::TerminateProcess(process.get(), installer::kAbortedExitCode);
    if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (::GetExitCodeProcess(process.get(), &code)) exitCode = code;
    }
    thread.reset();
    process.reset();
    readEnd.reset();

    splitter.Finish(output);
    return exitCode;
}

std::string TWin32CommandRunner::QuoteArgument(const std::string& argument) const {
    if (!argument.empty() && std::none_of(argument.begin(), argument.end(), isBreakOrBlank)) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

} // namespace qav::platform::win32
