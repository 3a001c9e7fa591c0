#include "installer/command_runner.h"

#include <cstring>
#include <utility>

namespace qav::installer {

namespace {

bool isLineBreakChar(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

TOutputSplitter::TOutputSplitter(LineCallback onLine, bool rawOutput)
    : m_onLine(std::move(onLine)), m_rawOutput(rawOutput) {}

void TOutputSplitter::SplitOutputChunk(const char* bytes, std::size_t count) {
    if (count > kMaxOutputChunk) count = kMaxOutputChunk;
    // The chunk's text ends at its first zero byte; what follows in the same chunk is lost.
    m_pending.append(bytes, ::strnlen(bytes, count));
    if (!m_onLine) return;

    // Positions below are 1-based with 0 for "none", as the line-end rules are stated that way.
    for (;;) {
        std::size_t cr = m_pending.find('\r');
        cr = (cr == std::string::npos || cr + 1 == m_pending.size()) ? 0 : cr + 1;
        std::size_t lf = m_pending.find('\n');
        lf = lf == std::string::npos ? 0 : lf + 1;
        if (cr > 0 && (lf > cr + 1 || lf == 0)) lf = cr;
        if (lf == 0) break;
        EmitOutputLine(m_pending, lf);
        m_pending.erase(0, lf);
    }
}

void TOutputSplitter::EmitOutputLine(const std::string& line, std::size_t end) {
    if (!m_rawOutput && end > 0 && line[end - 1] == '\r') return;
    while (end > 0 && isLineBreakChar(line[end - 1]))
        --end;
    m_onLine(line.substr(0, end));
}

void TOutputSplitter::Finish(std::string& collected) {
    if (m_pending.empty()) return;
    std::string rest = std::exchange(m_pending, std::string());
    if (m_onLine)
        EmitOutputLine(rest, rest.size());
    else if (m_rawOutput)
        collected += rest;
    else
        collected += CollapseCarriageReturns(rest);
}

std::string CollapseCarriageReturns(const std::string& raw) {
    std::string result(raw.size(), '\0');
    std::size_t write = 0;     // next position to write
    std::size_t lineStart = 0; // start of the current line
    std::size_t lineEnd = 0;   // end of the current line's text
    auto put = [&](char c) {
        if (write + 2 >= result.size()) result.resize(result.size() + 1024);
        result[write++] = c;
    };
    for (char c : raw) {
        if (c == '\r') {
            write = lineStart;
        } else if (c == '\n') {
            write = lineEnd;
            put('\r');
            put('\n');
            lineStart = lineEnd = write;
        } else {
            put(c);
            lineEnd = write;
        }
    }
    result.resize(write);
    return result;
}

} // namespace qav::installer
