#include "apps/qav-setup/windows_options.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace qav::setup {

namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameName(std::string_view text, std::string_view name) {
    return text.size() == name.size() && std::equal(text.begin(), text.end(), name.begin(),
                                                    [](char a, char b) { return upperAscii(a) == b; });
}

/// The value of "NAME=value" when `arg` starts with `name` (upper case, "=" included).
std::optional<std::string> valueOf(const std::string& arg, std::string_view name) {
    if (arg.size() < name.size() || !sameName(std::string_view(arg).substr(0, name.size()), name))
        return std::nullopt;
    return arg.substr(name.size());
}

/// An error for a /DIR= or /LOG= value that cannot name a file, else empty. A double quote is
/// never part of a Windows path: it is left over from a quoted value that ended in a backslash
/// ("C:\QAV 12\"), where the backslash escapes the closing quote.
std::string checkPath(std::string_view option, const std::string& value) {
    if (value.empty()) return std::string(option) + " cần một đường dẫn sau dấu =";
    if (value.find('"') != std::string::npos)
        return std::string(option) +
               " có dấu \" trong đường dẫn: đừng kết thúc đường dẫn trong ngoặc kép bằng \\";
    return {};
}

} // namespace

TWindowsOptions ParseWindowsOptions(const std::vector<std::string>& args) {
    TWindowsOptions options;
    bool silent = false;
    bool help = false;
    std::string error;
    for (const std::string& arg : args) {
        if (sameName(arg, "/S")) {
            silent = true;
        } else if (arg == "/?") {
            help = true;
        } else if (const auto dir = valueOf(arg, "/DIR=")) {
            options.dir = *dir;
            error = checkPath("/DIR=", *dir);
        } else if (const auto log = valueOf(arg, "/LOG=")) {
            options.log = *log;
            error = checkPath("/LOG=", *log);
        } else {
            error = "Không hiểu tham số: " + arg;
        }
        if (!error.empty()) break;
    }
    if (error.empty() && !options.log.empty() && !silent) error = "/LOG= chỉ dùng cùng /S";
    if (!error.empty()) {
        options.run = TWindowsRun::wrUsageError;
        options.error = error;
    } else if (help) {
        options.run = TWindowsRun::wrHelp;
    } else if (silent) {
        options.run = TWindowsRun::wrSilent;
    }
    return options;
}

std::string WindowsUsage(const std::string& defaultDir) {
    return "Cài đặt QAV 12.0\n"
           "qav-setup.exe [/S] [/DIR=thư mục] [/LOG=file] [/?]\n"
           "  (không tham số)  mở cửa sổ cài đặt\n"
           "  /S              cài đặt không hiện cửa sổ và hộp thông báo (chạy từ script)\n"
           "  /DIR=thư mục    nơi cài đặt (mặc định " +
           defaultDir +
           "); không có /S: thư mục trong ô \"Nơi cài đặt\"\n"
           "  /LOG=file       cùng /S: ghi thêm các dòng của quá trình cài đặt vào file này (UTF-8)\n"
           "  /?              hiện hướng dẫn này\n"
           "Mã thoát: 0 đã thực hiện xong, 2 sai tham số, từ 10 trở lên cài đặt dừng giữa chừng\n"
           "(chi tiết trong file log ở thư mục LOG cạnh chương trình).\n";
}

} // namespace qav::setup
