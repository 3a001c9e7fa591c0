#pragma once

#include <stdexcept>

namespace qav::wait {

/// An abort with an empty message that the front end's error display does not show. The wait
/// runner raises it in its caller after a failed task's message was shown to the user.
class SilentAbort : public std::runtime_error {
public:
    SilentAbort() : std::runtime_error("") {}
};

} // namespace qav::wait
