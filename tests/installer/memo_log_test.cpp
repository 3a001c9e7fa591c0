// The log memo seam: lines reach the memo on the interface thread only, in the order they came.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/memo_log.h"
#include "wait/wait_runner.h"

using qav::installer::TMemoLog;

TEST(MemoLog, LinesOfATaskReachTheMemoInOrderOnTheInterfaceThread) {
    qav::wait::TInterfaceQueue queue;
    queue.BindToCurrentThread();
    const std::thread::id interfaceThread = std::this_thread::get_id();
    std::vector<std::string> memo;
    int repaints = 0;
    // Set if any append runs on a thread other than the one bound to the queue; the last check
    // requires that it never happens.
    bool foreignAppend = false;
    TMemoLog log(
        [&](const std::string& line) {
            foreignAppend |= std::this_thread::get_id() != interfaceThread;
            memo.push_back(line);
        },
        [&] { ++repaints; }, queue);

    log.LogLine("Đang thực hiện giải nén...");
    EXPECT_EQ(memo.size(), 1u) << "on the interface thread the line is appended at once";
    EXPECT_EQ(repaints, 1);

    qav::wait::TWait(
        "Đang thực hiện...", 1, [](int) { return nullptr; }, queue)
        .Start1([&] {
            // Lines from inside the task go through this callback. The checks below expect all 200
            // of them in the memo once Start1 returns, in order and after the first line.
            const auto callback = log.AsLineCallback();
            for (int i = 0; i < 200; ++i)
                callback("line " + std::to_string(i));
        });

    ASSERT_EQ(memo.size(), 201u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(memo[static_cast<std::size_t>(i) + 1], "line " + std::to_string(i));
    EXPECT_FALSE(foreignAppend);
}
