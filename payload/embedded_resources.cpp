#include "payload/embedded_resources.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
// windows.h maps FindResource to FindResourceA/W; the interface's method keeps its name.
#undef FindResource
#endif

#ifndef _WIN32
// Bounds of the payload archive, placed by the generated embedded_blob.cpp.
extern "C" const unsigned char qav_payload_zip1_begin[];
extern "C" const unsigned char qav_payload_zip1_end[];
#endif

namespace qav::payload {

#ifndef _WIN32
namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace
#endif

std::span<const unsigned char> FindEmbeddedResource(std::string_view name, std::string_view type) {
#ifdef _WIN32
    const std::string n(name), t(type);
    HRSRC info = ::FindResourceA(nullptr, n.c_str(), t.c_str());
    if (info == nullptr) return {};
    HGLOBAL handle = ::LoadResource(nullptr, info);
    if (handle == nullptr) return {};
    const auto* data = static_cast<const unsigned char*>(::LockResource(handle));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(::SizeofResource(nullptr, info))};
#else
    if (!sameName(name, "ZIP1") || !sameName(type, "ZIP")) return {};
    return {qav_payload_zip1_begin, static_cast<std::size_t>(qav_payload_zip1_end - qav_payload_zip1_begin)};
#endif
}

std::optional<std::vector<unsigned char>> TEmbeddedResources::FindResource(const std::string& name,
                                                                           const std::string& type) {
    const auto bytes = FindEmbeddedResource(name, type);
    if (bytes.empty()) return std::nullopt;
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace qav::payload
