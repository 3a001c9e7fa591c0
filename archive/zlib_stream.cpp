/*
 * Wraps zlib's inflate to decode raw deflate data fed chunk by chunk by the entry reader, and
 * gives a CRC-32 helper for buffers of any length. m_finished remembers across calls that the
 * deflate stream has ended, after which further input is ignored.
 */
#include "archive/zlib_stream.h"

#include <limits>
#include <stdexcept>

namespace qav::archive {
namespace {

constexpr std::size_t kOutChunk = 256 * 1024;

uInt toUInt(std::size_t n) {
    if (n > std::numeric_limits<uInt>::max()) throw std::runtime_error("data block too large for zlib");
    return static_cast<uInt>(n);
}

} // namespace

InflateStream::InflateStream() {
    // Negative window bits: raw deflate data without zlib header, as stored in zip entries.
    if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("zlib inflateInit2 failed");
}

InflateStream::~InflateStream() {
    inflateEnd(&m_stream);
}

bool InflateStream::inflateChunk(std::string_view input, std::string& out) {
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = toUInt(input.size());
    // Loops while input remains or the last pass filled its whole output window, since a full
    // window can leave output pending inside zlib.
    while (!m_finished && (m_stream.avail_in > 0 || m_stream.avail_out == 0)) {
        const std::size_t before = out.size();
        out.resize(before + kOutChunk);
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        m_stream.avail_out = static_cast<uInt>(kOutChunk);
        const int rc = inflate(&m_stream, Z_NO_FLUSH);
        // Shrinks out to the bytes inflate actually produced in this pass.
        out.resize(before + kOutChunk - m_stream.avail_out);
        if (rc == Z_STREAM_END) {
            m_finished = true;
        } else if (rc == Z_BUF_ERROR) {
            // Z_BUF_ERROR means no progress was possible in this pass, which this code treats as
            // needing more input.
            break; // needs more input
        } else if (rc != Z_OK) {
            throw std::runtime_error(m_stream.msg ? m_stream.msg : "invalid deflate data");
        }
        if (m_stream.avail_out != 0 && m_stream.avail_in == 0) break;
    }
    return m_finished;
}

unsigned long crc32Of(std::string_view data, unsigned long crc) {
    const auto* p = reinterpret_cast<const Bytef*>(data.data());
    std::size_t left = data.size();
    while (left > 0) {
        // zlib's crc32 takes a uInt length, so large inputs are fed in 1 GiB pieces; chaining the
        // running value gives the same result as a single pass.
        const uInt n = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return crc;
}

} // namespace qav::archive
