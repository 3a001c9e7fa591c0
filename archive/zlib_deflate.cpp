/*
 * Wraps zlib's deflate for one-shot compression of a whole buffer into raw deflate data: the
 * stream is set up at construction, deflateAll makes a single Z_FINISH call into an output buffer
 * sized by deflateBound, and the destructor frees zlib's state.
 */
#include "archive/zlib_deflate.h"

#include <limits>
#include <stdexcept>

namespace qav::archive {
namespace {

// zlib counts bytes in uInt, so larger sizes are refused rather than truncated.
uInt toUInt(std::size_t n) {
    if (n > std::numeric_limits<uInt>::max()) throw std::runtime_error("data block too large for zlib");
    return static_cast<uInt>(n);
}

} // namespace

DeflateStream::DeflateStream(int level) {
    // Negative window bits produce raw deflate data without a zlib header, as zip entries store
    // it.
    if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib deflateInit2 failed");
}

DeflateStream::~DeflateStream() {
    deflateEnd(&m_stream);
}

std::string DeflateStream::deflateAll(std::string_view input) {
    std::string out(deflateBound(&m_stream, static_cast<uLong>(input.size())), '\0');
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = toUInt(input.size());
    m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
    m_stream.avail_out = toUInt(out.size());
    if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib deflate failed");
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(out.size() - m_stream.avail_out);
    return out;
}

} // namespace qav::archive
