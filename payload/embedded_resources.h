#pragma once
// Resources built into the installer program on POSIX systems: the payload archive, resource
// "ZIP1" of type "ZIP", whose bytes the build links in. A Windows program carries it as a
// module resource and reads it through the Win32 layer instead.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/resources.h"

namespace qav::payload {

/// The bytes of the resource @p name of type @p type built into this program (names and types
/// compared without case, as Windows does); empty when there is no such resource. The bytes
/// live as long as the program.
std::span<const unsigned char> FindEmbeddedResource(std::string_view name, std::string_view type);

/// The installer's resource provider over the resources built into this program.
class TEmbeddedResources final : public qav::installer::IResources {
public:
    std::optional<std::vector<unsigned char>> FindResource(const std::string& name,
                                                           const std::string& type) override;
};

} // namespace qav::payload
