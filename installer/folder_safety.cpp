/*
 * Judges an install folder string before anything uses it. A folder is refused if it holds control
 * characters or characters that are special to the platform's shell rules, or if it is not
 * absolute. Non-ASCII letters are checked on their own. InstallFolderRefusal joins the character
 * check and the absolute-path check into one message. AsciiFolderRefusal gives the separate
 * refusal for letters outside ASCII.
 */
#include "installer/folder_safety.h"

#include <cstdio>

namespace qav::installer {

namespace {

// Bytes below 0x20 and DEL are refused under both rule sets. Only after that does the rule set's
// own list of special characters apply.
bool isRefused(char c, TCommandRules rules) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
    const std::string refused = rules == TCommandRules::crPosix ? "$`\"\\" : "&|<>^%\"";
    return refused.find(c) != std::string::npos;
}

// A printable character is shown as itself, and any other byte as "\xNN", so a tab becomes "\x09".
// Bytes from 0x80 up are shown raw, but isRefused never refuses them.
std::string describe(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) return std::string(1, c);
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(u));
    return text;
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// `seen` keeps each refused character to a single mention. So "a$b$c" under POSIX rules gives "$",
// and "a$b`c" gives "$ `".
std::string UnsafeFolderCharacters(const std::string& folder, TCommandRules rules) {
    std::string seen;
    std::string out;
    for (char c : folder) {
        if (!isRefused(c, rules) || seen.find(c) != std::string::npos) continue;
        seen += c;
        if (!out.empty()) out += ' ';
        out += describe(c);
    }
    return out;
}

bool IsAbsoluteFolder(const std::string& folder, TCommandRules rules) {
    // Under Windows rules a drive needs its letter, a colon and a delimiter, so "C:/x" passes
    // while "C:" and "C:x" do not. A UNC path needs at least one character after its two leading
    // backslashes.
    if (rules == TCommandRules::crPosix) return !folder.empty() && folder.front() == '/';
    if (folder.size() >= 3 && isLetter(folder[0]) && folder[1] == ':' &&
        (folder[2] == '\\' || folder[2] == '/'))
        return true;
    return folder.starts_with("\\\\") && folder.size() > 2;
}

std::string AsciiFolderRefusal(const std::string& folder) {
    // PostgreSQL for Windows takes its paths in the ANSI code page: initdb, pg_ctl and the
    // service's command line would get "?" in place of a Vietnamese letter and fail late, after
    // the payload was copied.
    if (!HasNonAsciiLetters(folder)) return {};
    return "Thư mục cài đặt chỉ được dùng chữ không dấu (PostgreSQL không nhận đường dẫn có chữ có dấu): " +
           folder + ". Hãy chọn thư mục khác, ví dụ C:\\QAV12.";
}

// Any byte from 0x80 up counts, which covers every byte of a multi-byte UTF-8 sequence.
bool HasNonAsciiLetters(const std::string& folder) {
    for (char c : folder)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string InstallFolderRefusal(const std::string& folder, TCommandRules rules) {
    // The character check runs first, so a folder that fails both checks is reported for its
    // characters.
    if (const std::string unsafe = UnsafeFolderCharacters(folder, rules); !unsafe.empty())
        return "Thư mục cài đặt không được chứa các ký tự " + unsafe + ": " + folder;
    if (!IsAbsoluteFolder(folder, rules)) return "Thư mục cài đặt phải là đường dẫn đầy đủ: " + folder;
    return {};
}

} // namespace qav::installer
