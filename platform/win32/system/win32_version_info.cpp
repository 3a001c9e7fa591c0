/*
 * Reads the Windows version facts the installer needs. kernelVersion asks ntdll's RtlGetVersion
 * and falls back to GetVersionExW, productName reads the edition string from the registry, and
 * WindowsEditionName turns "Windows 10" into "Windows 11" from build 22000 on. Is64Bit asks
 * IsWow64Process2 for the native machine when kernel32 exports it, and otherwise uses
 * GetNativeSystemInfo. Every public method queries the system again; nothing is cached between
 * calls.
 */
#include "platform/win32/system/win32_version_info.h"

#include <windows.h>

#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

namespace {

// The first build whose name is rewritten as Windows 11: build 22000 says "11", build 21999 keeps
// "10".
constexpr unsigned long kFirstWindows11Build = 22000;

/// A function of a loaded system module, or null when the module lacks it.
template <typename Fn> Fn systemFunction(const wchar_t* module, const char* name) {
    // GetModuleHandleW does not load a module, so one that is not already in the process gives
    // null.
    HMODULE handle = ::GetModuleHandleW(module);
    if (handle == nullptr) return nullptr;
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(handle, name)));
}

RTL_OSVERSIONINFOW kernelVersion() {
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    // RtlGetVersion returns an NTSTATUS, and 0 is success; only then are the kernel's numbers
    // kept.
    if (auto rtlGetVersion = systemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
        rtlGetVersion != nullptr && rtlGetVersion(&info) == 0)
        return info;
    // Cleared, so the fallback starts from the same state as the first try, with only the size
    // filled in.
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // GetVersionExW is deprecated for what it hides; here it is only the fallback.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
    // When GetVersionExW fails too, the info comes back zeroed apart from its size, so the major
    // version reads 0.
    return info;
}

std::wstring productName() {
    wchar_t name[256] = {};
    // RegGetValueW takes the size in bytes, not characters: 256 wide characters give 512. A longer
    // value makes the call fail, and the name comes back empty.
    DWORD size = sizeof name;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName",
                       RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return {};
    return name;
}

bool is64BitMachine(USHORT machine) {
    return machine == IMAGE_FILE_MACHINE_AMD64 || machine == IMAGE_FILE_MACHINE_ARM64 ||
           machine == IMAGE_FILE_MACHINE_IA64;
}

} // namespace

// Example: "Windows 10 Pro" at build 22621 gives "Windows 11 Pro", and at build 19045 it stays
// "Windows 10 Pro". Only the first "Windows 10" is replaced.
std::string WindowsEditionName(const std::string& product, unsigned long build) {
    if (product.empty()) return "Windows";
    std::string name = product;
    const std::string ten = "Windows 10";
    if (const std::size_t at = name.find(ten); build >= kFirstWindows11Build && at != std::string::npos)
        name.replace(at, ten.size(), "Windows 11");
    return name;
}

std::string TWin32VersionInfo::SystemName() {
    return WindowsEditionName(Narrow(productName()), kernelVersion().dwBuildNumber);
}

int TWin32VersionInfo::MajorVersion() {
    return static_cast<int>(kernelVersion().dwMajorVersion);
}

bool TWin32VersionInfo::Is64Bit() {
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    if (auto isWow64Process2 = systemFunction<IsWow64Process2Fn>(L"kernel32.dll", "IsWow64Process2")) {
        USHORT process = 0;
        USHORT native = 0;
        // IsWow64Process2 reports the native machine whatever the process's own architecture is.
        // When the call fails, control falls through to the fallback below.
        if (isWow64Process2(::GetCurrentProcess(), &process, &native)) return is64BitMachine(native);
    }
    SYSTEM_INFO info{};
    ::GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool TWin32VersionInfo::MeetsMinimumVersion() {
    // Windows 11 also reports major version 10, so it passes this check.
    return MajorVersion() >= 10;
}

} // namespace qav::platform::win32
