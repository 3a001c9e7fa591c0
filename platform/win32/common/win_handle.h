#pragma once

// Owners of Win32 handles and COM interfaces: each closes or releases what it holds exactly once.

#include <windows.h>
// After windows.h: COM's start-up calls, which WIN32_LEAN_AND_MEAN leaves out.
#include <objbase.h>

#include <utility>

namespace qav::platform::win32 {

/// The null handle: what most Win32 calls return on failure.
template <typename H> constexpr H nullWinHandle() {
    return H{};
}

/// Owns a handle of type `H` and gives it to `Close` once; `Invalid()` is the value that holds
/// nothing (and the null handle never is closed either). A function, because a pointer constant
/// such as INVALID_HANDLE_VALUE cannot be a template argument.
template <typename H, auto Close, auto Invalid = nullWinHandle<H>> class TUniqueWinHandle {
public:
    TUniqueWinHandle() = default;
    explicit TUniqueWinHandle(H handle) : m_handle(handle) {}
    ~TUniqueWinHandle() { reset(); }
    TUniqueWinHandle(TUniqueWinHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, Invalid())) {}
    TUniqueWinHandle& operator=(TUniqueWinHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_handle, Invalid()));
        return *this;
    }
    TUniqueWinHandle(const TUniqueWinHandle&) = delete;
    TUniqueWinHandle& operator=(const TUniqueWinHandle&) = delete;

    H get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Invalid() && m_handle != H{}; }
    /// Gives up ownership.
    H release() { return std::exchange(m_handle, Invalid()); }
    void reset(H handle = Invalid()) {
        if (m_handle != Invalid() && m_handle != H{}) Close(m_handle);
        m_handle = handle;
    }

private:
    H m_handle = Invalid();
};

inline void closeKernelHandle(HANDLE h) {
    ::CloseHandle(h);
}
inline void closeServiceHandle(SC_HANDLE h) {
    ::CloseServiceHandle(h);
}
inline void destroyWindowHandle(HWND h) {
    ::DestroyWindow(h);
}
inline void deleteGdiObject(HGDIOBJ h) {
    ::DeleteObject(h);
}
inline void freeLibraryModule(HMODULE h) {
    ::FreeLibrary(h);
}
inline HANDLE invalidFileHandle() {
    return INVALID_HANDLE_VALUE;
}

/// A kernel handle (process, thread, pipe, file, mutex) that is null when empty.
using UniqueHandle = TUniqueWinHandle<HANDLE, closeKernelHandle>;
/// A file handle, whose empty value is INVALID_HANDLE_VALUE (CreateFileW, the tool-help snapshot).
using UniqueFileHandle = TUniqueWinHandle<HANDLE, closeKernelHandle, invalidFileHandle>;
/// A handle of the service control manager or of one service.
using UniqueScHandle = TUniqueWinHandle<SC_HANDLE, closeServiceHandle>;
/// A window destroyed with its owner object.
using UniqueWindow = TUniqueWinHandle<HWND, destroyWindowHandle>;
/// A DLL loaded with LoadLibraryExW, freed with its owner unless released.
using UniqueModule = TUniqueWinHandle<HMODULE, freeLibraryModule>;

/// Owns one reference to a COM interface.
template <typename I> class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() { reset(); }
    TComPtr(TComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    TComPtr& operator=(TComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    I* get() const { return m_ptr; }
    I* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    /// Releases what is held and gives the address to fill (CoCreateInstance, QueryInterface).
    I** put() {
        reset();
        return &m_ptr;
    }
    void reset() {
        if (m_ptr != nullptr) m_ptr->Release();
        m_ptr = nullptr;
    }

private:
    I* m_ptr = nullptr;
};

/// COM initialised on the calling thread for the owner's lifetime (single-threaded apartment).
class TComApartment {
public:
    TComApartment() : m_ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~TComApartment() {
        if (m_ok) ::CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    bool m_ok;
};

} // namespace qav::platform::win32
