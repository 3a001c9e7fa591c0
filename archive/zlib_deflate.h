#pragma once
// Owner of zlib's z_stream for writing raw deflate data (the archive writer only).

#include <zlib.h>

#include <string>
#include <string_view>

namespace qav::archive {

/// Raw-deflate compressor of a whole buffer; deflateEnd runs in the destructor.
class DeflateStream {
public:
    explicit DeflateStream(int level);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    /// Compresses all of @p input (one call per stream).
    std::string deflateAll(std::string_view input);

private:
    z_stream m_stream{};
};

} // namespace qav::archive
