#pragma once

// The installer's own resources: the payload archive travels inside the program.

#include <optional>
#include <string>
#include <vector>

namespace qav::installer {

/// Resources of the installer's own module, found by name and type.
class IResources {
public:
    virtual ~IResources() = default;

    /// The bytes of the resource `name` of type `type` ("ZIP1", "ZIP"); nothing when the module
    /// has no such resource.
    virtual std::optional<std::vector<unsigned char>> FindResource(const std::string& name,
                                                                   const std::string& type) = 0;
};

} // namespace qav::installer
