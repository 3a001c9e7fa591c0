/*
 * Makes captured output on Windows and Linux comparable line by line.
 */
#include "tests/support/run_captured.h"

namespace qav::test {

std::string withLfLineEnds(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

} // namespace qav::test
