/*
 * Checks the Win32 wait window from several sides: the width rule WaitWindowWidthFor on its own,
 * the style 1 window's class, frame and client size as its label text changes, how each style made
 * by Win32WaitWindowFactory disables and re-enables its owner, and the hidden window titled
 * MyWait, whose WM_COPYDATA sets the task-terminated flag. The three helpers read state back
 * through plain Win32 calls, so each expectation compares with what the system itself reports.
 * Tests that need an owner create a TWin32InstallWindow first and hand its handle to the factory.
 */
#include "platform/win32/ui/win32_wait_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/common/win_text.h"
#include "platform/win32/ui/win32_install_window.h"
#include "wait/interface_queue.h"
#include "wait/wait_runner.h"

namespace qav::platform::win32 {
namespace {

std::wstring textOf(HWND window) {
    // GetWindowTextLengthW leaves out the terminating null, so one extra slot is made for it; the
    // resize then drops that null and keeps only the characters actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::wstring classOf(HWND window) {
    // GetClassNameW cuts a longer name off at 63 characters; every class name compared here is far
    // shorter.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

SIZE clientSize(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    // A client rectangle always starts at 0,0, so its right and bottom edges are the width and
    // height.
    return SIZE{client.right, client.bottom};
}

TEST(WaitWindowWidthTest, LeavesTheDesignWidthUnlessTheTextNeeds130Beside) {
    struct Case {
        int textWidth;
        int designWidth;
        UINT dpi;
        int width;
    };
    // At 96 DPI the margin is 130: 210 + 130 = 340 keeps the design width, 211 gives 341 and 400
    // gives 530. At 144 DPI the margin scales to 195, so 315 + 195 = 510 still equals 340 scaled
    // by 1.5, and 316 widens to 511.
    const Case cases[] = {
        {0, 340, 96, 340},    {210, 340, 96, 340},  {211, 340, 96, 341},
        {400, 340, 96, 530},  {100, 266, 96, 266},  {300, 266, 96, 430}, // style 3 keeps style 1's threshold
        {315, 340, 144, 510}, {316, 340, 144, 511}, // threshold and margin scale with the DPI
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaitWindowWidthFor(c.textWidth, c.designWidth, c.dpi), c.width)
            << c.textWidth << " at " << c.dpi;
}

TEST(WaitWindowTest, StyleOneWidensForALongTextMeasuredInItsLabelFont) {
    TWin32WaitWindow window(1, nullptr);
    EXPECT_EQ(classOf(window.Handle()), L"TFrmKvWait1");
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window.Handle(), GWL_STYLE));
    // WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so this mask demands a popup with a thin
    // border and no title bar.
    EXPECT_EQ(style & (WS_POPUP | WS_BORDER | WS_CAPTION), static_cast<DWORD>(WS_POPUP | WS_BORDER));
    const UINT dpi = WindowDpi(nullptr);
    // The width check can only be exact when the text is measured in the same face, size and DPI
    // as the label.
    const UniqueFont labelFont = MakeFont(L"Segoe UI", 19, dpi);

    const std::string texts[] = {
        "Đang thực hiện...",
        "Đang tạo cơ sở dữ liệu chuẩn từ tệp chuan.sql trong thư mục cài đặt, xin chờ trong giây lát",
    };
    for (const auto& text : texts) {
        window.SetContent(text);
        const std::wstring wide = Widen(text);
        EXPECT_EQ(textOf(::GetDlgItem(window.Handle(), kWaitLabelId)), wide);
        const int measured = MeasureTextWidth(labelFont.get(), wide);
        // The same rule as WaitWindowWidthFor, with style 1's design width of 340 scaled to the
        // DPI; the client height does not follow the text.
        const int expected = std::max(measured + ScaleForDpi(130, dpi), ScaleForDpi(340, dpi));
        EXPECT_EQ(clientSize(window.Handle()).cx, expected) << text;
        EXPECT_EQ(clientSize(window.Handle()).cy, ScaleForDpi(90, dpi));
    }
    // The long text did widen the window.
    EXPECT_GT(clientSize(window.Handle()).cx, ScaleForDpi(340, dpi));
}

TEST(WaitWindowTest, ShownWindowDisablesItsOwnerUntilClosed) {
    TWin32InstallWindow owner;
    owner.Create("Cài đặt QAV 12.0", "D:\\QAV12");
    const UINT dpi = WindowDpi(owner.Handle());
    for (const int style : {1, 2, 3}) {
        SCOPED_TRACE(style);
        auto made = Win32WaitWindowFactory(owner.Handle())(style);
        ASSERT_NE(made, nullptr);
        // A reference dynamic_cast throws std::bad_cast if the factory made another type, which
        // fails the test instead of going on with a bad object.
        auto& window = dynamic_cast<TWin32WaitWindow&>(*made);
        window.SetContent("Xin chờ");
        window.Show();
        // Kept before Close so IsWindow can afterwards confirm the window was destroyed.
        HWND handle = window.Handle();
        EXPECT_TRUE(::IsWindowVisible(handle));
        EXPECT_FALSE(::IsWindowEnabled(owner.Handle()));
        EXPECT_EQ(classOf(handle), L"TFrmKvWait" + std::to_wstring(style));
        if (style == 2) {
            // At the owner's corner, as high as one line.
            RECT ownerRect{};
            RECT rect{};
            ::GetWindowRect(owner.Handle(), &ownerRect);
            ::GetWindowRect(handle, &rect);
            EXPECT_EQ(rect.left, ownerRect.left);
            EXPECT_EQ(rect.top, ownerRect.top);
            EXPECT_EQ(clientSize(handle).cy, ScaleForDpi(30, dpi));
        }
        window.Idle();
        window.Close();
        EXPECT_FALSE(::IsWindow(handle));
        EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    }
    EXPECT_EQ(Win32WaitWindowFactory(owner.Handle())(4), nullptr);
}

TEST(WaitWindowTest, CopyDataToMyWaitAsksTheRunningTaskToStop) {
    TWin32InstallWindow owner;
    owner.Create("Cài đặt QAV 12.0", "D:\\QAV12");
    wait::TInterfaceQueue queue;

    // Each default is the value that fails its expectation, so if the callback never runs, or
    // returns early because the hidden window is missing, every check below fails rather than
    // passing by default.
    struct Seen {
        bool hiddenFound = false;
        std::wstring hiddenClass;
        bool ownerEnabled = true;
        bool waitVisible = false;
        bool terminatedBefore = true;
        LRESULT answer = 0;
        bool terminatedAfter = false;
    } seen;
    wait::TWait runner("Đang thực hiện...", 1, Win32WaitWindowFactory(owner.Handle()), queue);
    runner.Start1([&] {
        // As another process does: find the window by its title and send it WM_COPYDATA.
        HWND hidden = ::FindWindowW(nullptr, L"MyWait");
        seen.hiddenFound = hidden != nullptr;
        if (hidden == nullptr) return;
        seen.hiddenClass = classOf(hidden);
        seen.ownerEnabled = ::IsWindowEnabled(owner.Handle()) != FALSE;
        seen.waitVisible = ::IsWindowVisible(::FindWindowW(L"TFrmKvWait1", nullptr)) != FALSE;
        seen.terminatedBefore = wait::TaskTerminated();
        // An empty COPYDATASTRUCT: only the arrival of the message matters, and the hidden window
        // answers TRUE.
        COPYDATASTRUCT data{};
        seen.answer = ::SendMessageW(hidden, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        seen.terminatedAfter = wait::TaskTerminated();
        // The memo line goes through the interface queue; the memo check after Start1 shows the
        // queued call has run by the time Start1 returns.
        queue.Post([&] { owner.AppendMemoLine("Dừng theo yêu cầu"); });
    });
    EXPECT_TRUE(seen.hiddenFound);
    EXPECT_EQ(seen.hiddenClass, L"TWaitHiddenWindow");
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(seen.waitVisible);
    EXPECT_FALSE(seen.terminatedBefore);
    EXPECT_EQ(seen.answer, TRUE);
    EXPECT_TRUE(seen.terminatedAfter);
    // The task's line reached the memo; the runner's windows are gone and the owner takes input.
    EXPECT_EQ(owner.MemoText(), "Dừng theo yêu cầu");
    EXPECT_EQ(::FindWindowW(nullptr, L"MyWait"), nullptr);
    EXPECT_EQ(::FindWindowW(L"TFrmKvWait1", nullptr), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
}

} // namespace
} // namespace qav::platform::win32
