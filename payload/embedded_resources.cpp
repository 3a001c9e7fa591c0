/*
 * Serves the single archive linked into the program, resource "ZIP1" of type "ZIP", as a span over
 * the linker-placed bytes. The installer's resource interface gets a vector copy of those bytes.
 * Any other name or type yields nothing.
 */
#include "payload/embedded_resources.h"

#include <cctype>

// Bounds of the payload archive, placed by the generated embedded_blob.cpp.
extern "C" const unsigned char qav_payload_zip1_begin[];
extern "C" const unsigned char qav_payload_zip1_end[];

namespace qav::payload {

namespace {

// Compares letters without regard to case, so "zip1" matches "ZIP1". Strings of different length
// never match.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::span<const unsigned char> FindEmbeddedResource(std::string_view name, std::string_view type) {
    if (!sameName(name, "ZIP1") || !sameName(type, "ZIP")) return {};
    return {qav_payload_zip1_begin, static_cast<std::size_t>(qav_payload_zip1_end - qav_payload_zip1_begin)};
}

std::optional<std::vector<unsigned char>> TEmbeddedResources::FindResource(const std::string& name,
                                                                           const std::string& type) {
    const auto bytes = FindEmbeddedResource(name, type);
    // An archive of zero bytes is reported as absent, the same as an unknown name or type.
    if (bytes.empty()) return std::nullopt;
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace qav::payload
