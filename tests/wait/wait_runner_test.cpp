// The wait runner: a task on a worker thread, a modal loop on the caller's thread, failures
// shown once and turned into the silent abort.

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "wait/wait_runner.h"

using qav::wait::IWaitWindow;
using qav::wait::SilentAbort;
using qav::wait::TInterfaceQueue;
using qav::wait::TWait;

namespace {

/// What the runner did to its window, and on which thread.
struct WindowLog {
    // Each window call in order, as "content <text>", "show", "close" or "error". Idle records
    // nothing, so a loop of any length leaves this list unchanged.
    std::vector<std::string> calls;
    // The messages passed to ShowError, one for each failure shown.
    std::vector<std::string> errors;
    // Becomes true once any window call arrives on a thread other than the one that built the
    // window; the |= keeps it true from then on.
    bool foreignThread = false;
    // Runs on each Idle step, letting a test act from inside the modal loop, for example by asking
    // for termination or throwing.
    std::function<void()> onIdle;
};

class FakeWaitWindow final : public IWaitWindow {
public:
    // The thread that constructs the window counts as the interface thread for the checks.
    explicit FakeWaitWindow(WindowLog& log) : m_log(log), m_thread(std::this_thread::get_id()) {}
    void SetContent(const std::string& text) override { record("content " + text); }
    void Show() override { record("show"); }
    void Idle() override {
        check();
        if (m_log.onIdle) m_log.onIdle();
    }
    void Close() override { record("close"); }
    void ShowError(const std::string& message) override {
        record("error");
        m_log.errors.push_back(message);
    }

private:
    void check() { m_log.foreignThread |= std::this_thread::get_id() != m_thread; }
    void record(const std::string& call) {
        check();
        m_log.calls.push_back(call);
    }
    WindowLog& m_log;
    std::thread::id m_thread;
};

class WaitRunnerTest : public ::testing::Test {
protected:
    // Binding the queue here makes steps posted from the task run on the test's thread.
    void SetUp() override { queue.BindToCurrentThread(); }
    // Start1 returns only after the task has ended. Style 1 is the one whose window is shown;
    // style 2 is only given its content.
    void start(const qav::wait::TTask& task, int style = 1) {
        TWait(
            "Đang thực hiện...", style, [this](int) { return std::make_unique<FakeWaitWindow>(log); }, queue)
            .Start1(task);
    }

    TInterfaceQueue queue;
    WindowLog log;
};

} // namespace

// The task runs on a thread other than the caller's, while the window calls all happen on the
// caller's thread.
TEST_F(WaitRunnerTest, TaskThatEndsAtOnceShowsAndClosesTheWindow) {
    std::thread::id taskThread;
    start([&] { taskThread = std::this_thread::get_id(); });
    EXPECT_NE(taskThread, std::this_thread::get_id());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"content Đang thực hiện...", "show", "close"}));
    EXPECT_FALSE(log.foreignThread);
}

// A message gets a full stop only where one belongs, a non-standard exception becomes "Unknown
// error.", and SilentAbort shows nothing. In every case Start1 then throws SilentAbort.
TEST_F(WaitRunnerTest, FailedTaskShowsOneMessageThenSilentAbort) {
    struct Case {
        std::function<void()> task;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("Không kết nối được máy chủ"); }, {"Không kết nối được máy chủ."}},
        {[] { throw std::runtime_error("Lỗi!"); }, {"Lỗi!"}},
        {[] { throw 42; }, {"Unknown error."}},
        {[] { throw SilentAbort(); }, {}}, // already shown by whoever raised it
    };
    for (const Case& c : cases) {
        // The fixture's log is shared, so it is reset before each case.
        log = {};
        EXPECT_THROW(start(c.task), SilentAbort);
        EXPECT_EQ(log.errors, c.errors);
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.back(), "close") << "the window closes after the message";
        EXPECT_FALSE(log.foreignThread) << "the message is shown on the interface thread";
    }
}

// All 500 steps posted from the worker run on the caller's thread, in the order they were posted,
// before Start1 returns.
TEST_F(WaitRunnerTest, HandedOverStepsRunInOrderBeforeTheRunnerReturns) {
    std::vector<int> steps;
    std::thread::id stepThread;
    start([&] {
        for (int i = 0; i < 500; ++i)
            queue.Post([&, i] {
                stepThread = std::this_thread::get_id();
                steps.push_back(i);
            });
    });
    ASSERT_EQ(steps.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(steps[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(stepThread, std::this_thread::get_id());
}

TEST_F(WaitRunnerTest, ContentChangedByTheTaskReachesTheWindow) {
    // Held through a pointer so the task can reach the runner by reference while Start1 is still
    // running.
    std::unique_ptr<TWait> runner;
    runner = std::make_unique<TWait>(
        "Đang thực hiện...", 1, [this](int) { return std::make_unique<FakeWaitWindow>(log); }, queue);
    runner->Start1([&] { runner->SetContent("Tạo Service PostgreSQL..."); });
    EXPECT_EQ(runner->Content(), "Tạo Service PostgreSQL...");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"content Đang thực hiện...", "show",
                                                   "content Tạo Service PostgreSQL...", "close"}));
    EXPECT_FALSE(log.foreignThread);
    // A runner allows a single start; a second Start1 throws logic_error.
    EXPECT_THROW(runner->Start1([] {}), std::logic_error) << "a runner serves one start";
}

TEST_F(WaitRunnerTest, WindowOfAnotherStyleIsNotShownByStart1) {
    start([] {}, 2);
    // Only the content was set: a style 2 window is made but never shown or closed.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"content Đang thực hiện..."}));
}

TEST_F(WaitRunnerTest, TerminationRequestReachesTheRunningTask) {
    std::atomic<bool> sawRequest{false};
    // The request is made from the interface loop; the task spins until TaskTerminated sees it.
    log.onIdle = [] { qav::wait::RequestTerminateCurrentTask(); };
    start([&] {
        while (!qav::wait::TaskTerminated())
            std::this_thread::yield();
        sawRequest = true;
    });
    EXPECT_TRUE(sawRequest);
    // The termination flag belongs to the task's thread, so the caller still reads false.
    EXPECT_FALSE(qav::wait::TaskTerminated()) << "the caller's thread is no task";
}

// A posted step that throws comes out of Start1 as its own runtime_error, not as SilentAbort, and
// only after the task has run to its end.
TEST_F(WaitRunnerTest, FailingHandOverStepIsRaisedAfterTheTaskHasEnded) {
    std::atomic<bool> taskEnded{false};
    EXPECT_THROW(start([&] {
                     queue.Post([] { throw std::runtime_error("memo gone"); });
                     queue.Post([] {});
                     taskEnded = true;
                 }),
                 std::runtime_error);
    EXPECT_TRUE(taskEnded);
    EXPECT_EQ(log.calls.back(), "close");
}

TEST(WaitRunner, ErrorBoxTextEndsWithAFullStopWhereOneBelongs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"Lỗi", "Lỗi."},       {"abc.", "abc."}, {"abc!", "abc!"},
        {"f(x)", "f(x)"}, {"code 5", "code 5."}, {"a-", "a-"},     {"a/", "a/."},
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(qav::wait::ErrorBoxText(message), text) << message;
}

TEST_F(WaitRunnerTest, AFailingWindowStillWaitsForTheTaskAndRaisesItsError) {
    // The task goes on after the window's first idle step has failed; the runner joins it and
    // then raises the window's error instead of ending the program.
    std::atomic<bool> idleFailed{false};
    std::atomic<bool> taskEnded{false};
    log.onIdle = [&] {
        idleFailed = true;
        throw std::runtime_error("the wait window cannot be drawn");
    };
    try {
        start([&] {
            // The task keeps running until the first Idle has thrown, so the window fails while
            // the task is still going.
            while (!idleFailed)
                std::this_thread::yield();
            taskEnded = true;
        });
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the wait window cannot be drawn");
    }
    EXPECT_TRUE(taskEnded);
    EXPECT_EQ(log.calls.back(), "close");
}
