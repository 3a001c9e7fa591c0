#include "platform/win32/system/win32_client_library.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {
namespace {

/// The library bound for the process. Never freed: the delay-loaded imports that were resolved
/// point into it until the process ends.
struct TBoundLibrary {
    std::mutex lock;
    HMODULE module = nullptr;
    std::string path;
};

TBoundLibrary& boundLibrary() {
    static TBoundLibrary bound;
    return bound;
}

/// The full path a loaded module was loaded from; empty when it cannot be told.
std::string modulePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A full buffer means the path was cut.
        if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

void RestrictDllSearchToSystem32() {
    if (!::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        ThrowLastError("Cannot restrict the search for DLLs to System32");
}

void BindClientLibrary(const std::string& dllPath) {
    TBoundLibrary& bound = boundLibrary();
    const std::lock_guard<std::mutex> guard(bound.lock);
    if (bound.module != nullptr) return;

    const std::string failure = "Không nạp được thư viện PostgreSQL " + dllPath;
    // Its own folder holds the DLLs it imports (OpenSSL, libintl); System32 holds the runtime.
    UniqueModule module(::LoadLibraryExW(Widen(dllPath).c_str(), nullptr,
                                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) ThrowLastError(failure);
    // The delay-load helper asks for the library by its name alone: it must get this one.
    const HMODULE byName = ::GetModuleHandleW(Widen(kClientLibraryName).c_str());
    if (byName == nullptr) throw std::runtime_error(failure + ": tên file không phải " + kClientLibraryName);
    if (byName != module.get())
        throw std::runtime_error(failure + ": chương trình đã nạp một " + kClientLibraryName + " khác (" +
                                 modulePath(byName) + ")");
    bound.path = modulePath(module.get());
    bound.module = module.release();
}

std::string BoundClientLibrary() {
    TBoundLibrary& bound = boundLibrary();
    const std::lock_guard<std::mutex> guard(bound.lock);
    return bound.path;
}

} // namespace qav::platform::win32
