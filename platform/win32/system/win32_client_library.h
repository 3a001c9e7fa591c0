#pragma once

// The PostgreSQL client library of the Windows programs. They import libpq.dll through a
// delay-load import library (cmake/WindowsTarget.cmake): nothing of it is loaded at start-up, and
// the first call into it loads it by its base name. The installer starts before the runtime that
// libpq.dll needs is installed, so it keeps the search for DLLs named without a path to System32
// and binds libpq.dll itself, by full path, from the server it has just installed; the first call
// then finds the library already loaded. Programs that do neither find it beside them.

#include <string>

namespace qav::platform::win32 {

/// The file name the programs import the client library by (the delay-load import library's
/// DLL name; keep in step with QAV_LIBPQ_DLL_NAME in cmake/WindowsTarget.cmake).
inline constexpr const char* kClientLibraryName = "libpq.dll";

/// For the whole process: a DLL loaded by its name alone is searched for in System32 only, never
/// in the program's folder, the current folder or PATH. Call it first thing in the program.
/// Throws Win32Error when Windows refuses.
void RestrictDllSearchToSystem32();

/// Loads the client library from `dllPath` (a full path whose file name is kClientLibraryName)
/// with the DLLs of its own folder and System32 for its dependencies, and keeps it loaded for the
/// rest of the process: the delay-loaded imports point into it. A later call does nothing, also
/// with another path: the first library stays bound. Throws Win32Error, "Không nạp được thư viện
/// PostgreSQL <path>: <cause>", when the library or one of its DLLs cannot be loaded, or when the
/// process already holds another library of that name (the imports would go to that one).
void BindClientLibrary(const std::string& dllPath);

/// The full path of the bound client library; empty while none is bound.
std::string BoundClientLibrary();

} // namespace qav::platform::win32
