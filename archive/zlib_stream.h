#pragma once
// Owner of zlib's z_stream for inflating raw deflate data, as zip entries hold it.

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qav::archive {

/// Raw-deflate decompressor; inflateEnd runs in the destructor.
class InflateStream {
public:
    InflateStream();
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    /// Feeds @p input and appends what it decompresses to @p out. Returns true once the end of
    /// the deflate stream has been seen; throws std::runtime_error on damaged data.
    bool inflateChunk(std::string_view input, std::string& out);
    /// True once the end of the deflate stream has been seen.
    bool finished() const { return m_finished; }

private:
    z_stream m_stream{};
    bool m_finished = false;
};

/// CRC-32 of @p data continued from @p crc (0 to start).
unsigned long crc32Of(std::string_view data, unsigned long crc = 0);

} // namespace qav::archive
