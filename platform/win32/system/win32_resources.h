#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/resources.h"

namespace qav::platform::win32 {

/// Resources of the running program's own module (its .rc file), found by name and type.
class TWin32Resources final : public installer::IResources {
public:
    /// A copy of the resource's bytes; nothing when the module has no such resource.
    std::optional<std::vector<unsigned char>> FindResource(const std::string& name,
                                                           const std::string& type) override;
};

} // namespace qav::platform::win32
