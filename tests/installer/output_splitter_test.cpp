// How chunks of console output become lines, and how collected output keeps carriage returns.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/command_runner.h"

using namespace std::string_literals;
using qav::installer::CollapseCarriageReturns;
using qav::installer::TOutputSplitter;

namespace {

// Each case feeds its chunks in order to one splitter. The raw flag decides whether a line
// overwritten by a bare carriage return is still passed on.
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    bool raw;
    std::vector<std::string> lines; // lines passed to the callback, the last one by Finish
};

// Runs the splitter in callback mode. Finish passes any last unterminated line to the callback,
// and the string given to it must stay empty.
std::vector<std::string> splitLines(const std::vector<std::string>& chunks, bool raw) {
    std::vector<std::string> lines;
    TOutputSplitter splitter([&](const std::string& line) { lines.push_back(line); }, raw);
    for (const std::string& chunk : chunks)
        splitter.SplitOutputChunk(chunk.data(), chunk.size());
    std::string collected;
    splitter.Finish(collected);
    EXPECT_EQ(collected, "") << "with a callback nothing is collected";
    return lines;
}

} // namespace

TEST(OutputSplitter, ChunksBecomeLines) {
    // For "50%\r60%\r\ndone" without raw, the bare carriage return drops "50%", "60%" ends at its
    // CRLF, and Finish passes "done". With raw, all three lines come through.
    const std::vector<SplitCase> cases = {
        {"crlf and bare lf", {"a\r\nb\n"}, false, {"a", "b"}},
        {"progress line dropped, last line without end", {"50%\r60%\r\ndone"}, false, {"60%", "done"}},
        {"cr at chunk end waits for its lf", {"a\r", "\nb\r", "\n"}, false, {"a", "b"}},
        {"two empty lines", {"\r\n\r\n"}, false, {"", ""}},
        {"line spread over chunks", {"ab", "c", "d\n"}, false, {"abcd"}},
        {"zero byte cuts its chunk", {"ab\0lost\n"s, "c\n"}, false, {"abc"}},
        {"utf-8 letter split between chunks", {"\xC4", "\x90\xC3\xA3 xong\n"}, false, {"Đã xong"}},
        {"trailing bare cr at the end is dropped", {"x\n", "last\r"}, false, {"x"}},
        {"cr cr lf: dropped line then empty line", {"a\r\r\n"}, false, {""}},
        {"no output", {}, false, {}},
        {"raw keeps progress lines", {"50%\r60%\r\ndone"}, true, {"50%", "60%", "done"}},
        {"raw keeps a last line ending in cr", {"last\r"}, true, {"last"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(splitLines(c.chunks, c.raw), c.lines) << c.name;
}

// Without a callback, the output is appended to the string given to Finish and does not replace
// it. With raw it is kept byte for byte. Otherwise it is collapsed as a console shows it, so "b\r
// c" becomes " c" and a bare LF becomes CRLF.
TEST(OutputSplitter, WithoutCallbackCollectsAllOutput) {
    const std::vector<std::string> chunks = {"a\nb\r", " c\nrest"};
    for (bool raw : {false, true}) {
        TOutputSplitter splitter({}, raw);
        for (const std::string& chunk : chunks)
            splitter.SplitOutputChunk(chunk.data(), chunk.size());
        std::string collected = "before;";
        splitter.Finish(collected);
        EXPECT_EQ(collected, raw ? "before;a\nb\r c\nrest" : "before;a\r\n c\r\nrest");
    }
}

// A bare carriage return goes back to the line start, and the line then ends where the later text
// stops. So "abcdef\rxy\n" keeps only "xy", and a trailing "abc\r" leaves nothing.
TEST(OutputSplitter, CollapseCarriageReturnsActsLikeAConsole) {
    struct Case {
        std::string raw;
        std::string collapsed;
    };
    const std::vector<Case> cases = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"50%\r60%\r\ndone", "60%\r\ndone"},
        {"abcdef\rxy\n", "xy\r\n"}, // the overwrite ends the line where it stops
        {"abc\r", ""},
        {"\n\n", "\r\n\r\n"},
        {"", ""},
        {std::string(3000, 'x') + "\n" + std::string(2000, 'y'),
         std::string(3000, 'x') + "\r\n" + std::string(2000, 'y')},
        {std::string(2000, '\n'),
         [] {
             std::string s;
             for (int i = 0; i < 2000; ++i)
                 s += "\r\n";
             return s;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollapseCarriageReturns(c.raw), c.collapsed) << c.raw.substr(0, 20);
}
