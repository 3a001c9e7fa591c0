#include "platform/win32/system/win32_resources.h"

#include <windows.h>
// windows.h maps FindResource to FindResourceA/W; the interface's method keeps its name.
#undef FindResource

#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

std::optional<std::vector<unsigned char>> TWin32Resources::FindResource(const std::string& name,
                                                                        const std::string& type) {
    if (name.empty() || type.empty()) return std::nullopt;
    // Names and types are looked up without case, as the resource compiler stores them in
    // capitals.
    const std::wstring wideName = Widen(name);
    const std::wstring wideType = Widen(type);
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, wideName.c_str(), wideType.c_str());
    if (info == nullptr) return std::nullopt;
    HGLOBAL handle = ::LoadResource(module, info);
    if (handle == nullptr) return std::nullopt;
    const auto* data = static_cast<const unsigned char*>(::LockResource(handle));
    const DWORD size = ::SizeofResource(module, info);
    if (data == nullptr && size != 0) return std::nullopt;
    return std::vector<unsigned char>(data, data + size);
}

} // namespace qav::platform::win32
