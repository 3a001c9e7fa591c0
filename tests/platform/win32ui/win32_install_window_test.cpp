#include "platform/win32/ui/win32_install_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {
namespace {

const std::string kCaption = "Cài đặt QAV 12.0";

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

/// An installer window holding "D:\QAV12", as the program makes it before showing it
/// (showing a window under wine without a window manager takes seconds).
class InstallWindowTest : public ::testing::Test {
protected:
    void SetUp() override { window.Create(kCaption, "D:\\QAV12"); }
    HWND control(int id) const { return ::GetDlgItem(window.Handle(), id); }
    void click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }
    /// A key pressed in `target` as the message loop gets it: through the window's keyboard
    /// interface, dispatched when that leaves it.
    void press(HWND target, WPARAM key) {
        ::PostMessageW(target, WM_KEYDOWN, key, 0);
        window.ProcessMessages();
    }

    TWin32InstallWindow window;
};

TEST_F(InstallWindowTest, OtherProgramsFindTheWindowAndItsControlsByTheirNames) {
    EXPECT_EQ(::FindWindowW(kInstallWindowClass, Widen(kCaption).c_str()), window.Handle());
    struct Case {
        int id;
        const wchar_t* className;
        std::wstring text;
    };
    const Case cases[] = {
        {kLabel1Id, L"Static", L"Nơi cài đặt"},
        {kTxtPathId, L"Edit", L"D:\\QAV12"},
        {kButton1Id, L"Button", L"Cài đặt"},
        {kButton2Id, L"Button", L"Hủy bỏ"},
        {kMLogId, L"Edit", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        HWND found = control(c.id);
        ASSERT_NE(found, nullptr);
        wchar_t className[64] = {};
        ::GetClassNameW(found, className, 64);
        EXPECT_EQ(::lstrcmpiW(className, c.className), 0);
        EXPECT_EQ(textOf(found), c.text);
    }
    // The folder box's button fills the right end of the box, above it.
    HWND box = control(kTxtPathId);
    HWND button = control(kTxtPathButtonId);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(::GetWindow(button, GW_HWNDNEXT), box);
    RECT boxClient{};
    RECT buttonRect{};
    ::GetClientRect(box, &boxClient);
    ::GetWindowRect(button, &buttonRect);
    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&buttonRect), 2);
    EXPECT_EQ(buttonRect.right, boxClient.right);
    EXPECT_EQ(buttonRect.top, 0);
    EXPECT_EQ(buttonRect.bottom, boxClient.bottom);
    EXPECT_GE(buttonRect.right - buttonRect.left, ScaleForDpi(20, WindowDpi(window.Handle())));
    EXPECT_TRUE(::GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(InstallWindowTest, HasAFixedDialogFrameAndTheDesignClientSize) {
    const UINT dpi = WindowDpi(window.Handle());
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, ScaleForDpi(595, dpi));
    EXPECT_EQ(client.bottom, ScaleForDpi(408, dpi));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window.Handle(), GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    RECT memo{};
    ::GetWindowRect(control(kMLogId), &memo);
    ::MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&memo), 2);
    EXPECT_EQ(memo.left, ScaleForDpi(8, dpi));
    EXPECT_EQ(memo.top, ScaleForDpi(46, dpi));
}

TEST_F(InstallWindowTest, MemoJoinsLinesWithCrLfAndKeepsEveryCharacter) {
    struct Case {
        std::vector<std::string> lines;
        std::string memo;
    };
    const Case cases[] = {
        {{"Phiên bản Windows: Windows 10"}, "Phiên bản Windows: Windows 10"},
        {{"Đang giải nén...", "", "Đã thực hiện xong!"}, "Đang giải nén...\r\n\r\nĐã thực hiện xong!"},
        // Lines of a command's output may carry their own breaks of any kind.
        {{"a\nb", "c\rd", "e\r\nf"}, "a\r\nb\r\nc\r\nd\r\ne\r\nf"},
        // Outside the basic plane: a surrogate pair each way.
        {{"tệp 𝄞 ✓"}, "tệp 𝄞 ✓"},
    };
    for (const auto& c : cases) {
        window.ClearMemo();
        for (const auto& line : c.lines)
            window.AppendMemoLine(line);
        EXPECT_EQ(window.MemoText(), c.memo);
        EXPECT_EQ(Narrow(textOf(control(kMLogId))), c.memo);
    }
    window.ClearMemo();
    EXPECT_EQ(window.MemoText(), "");
}

TEST_F(InstallWindowTest, MemoTakesLongOutputWithTheCaretAtTheStartOfItsLastLine) {
    // initdb and the upgrade write far more than an edit control's default 32,767 characters.
    const std::string line(99, 'x');
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        window.AppendMemoLine(line);
        expected += (i == 0 ? "" : "\r\n") + line;
    }
    EXPECT_EQ(window.MemoText(), expected);
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(control(kMLogId), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, expected.size() - line.size());
    EXPECT_EQ(end, expected.size() - line.size());
}

TEST_F(InstallWindowTest, MemoShowsEachNewLineFromItsStartAfterALongLine) {
    HWND memo = control(kMLogId);
    const auto lastLineStart = [&] {
        const LRESULT last = ::SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1;
        return ::SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(last), 0);
    };
    // A command's output line far wider than the memo, then lines of the sequence; a line of
    // several lines ends on its last one.
    for (const std::string& line : {std::string(600, 'x'), std::string("Giải nén xong..."),
                                    std::string(300, 'y') + "\n" + std::string(500, 'z')}) {
        window.AppendMemoLine(line);
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(static_cast<LRESULT>(start), lastLineStart());
        EXPECT_EQ(start, end);
        // The start of the last line is at the memo's left edge, inside its margin.
        const LRESULT at = ::SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(lastLineStart()), 0);
        EXPECT_GE(static_cast<short>(LOWORD(at)), 0) << line.size();
        EXPECT_LT(static_cast<short>(LOWORD(at)), ScaleForDpi(8, WindowDpi(window.Handle()))) << line.size();
    }
}

TEST_F(InstallWindowTest, FolderButtonOpensThePickerAtTheTextAndTakesAConfirmedFolder) {
    struct Case {
        std::optional<std::string> chosen;
        std::string text;
    };
    const Case cases[] = {
        {"E:\\Kế toán\\QAV 12", "E:\\Kế toán\\QAV 12"},
        {std::nullopt, "D:\\QAV12"}, // cancelled: the text stays
    };
    for (const auto& c : cases) {
        window.FolderBox().SetText("D:\\QAV12");
        std::vector<std::string> openedAt;
        window.FolderBox().SetPicker([&](HWND owner, const std::string& current) {
            EXPECT_EQ(owner, window.Handle());
            openedAt.push_back(current);
            return c.chosen;
        });
        click(control(kTxtPathButtonId));
        EXPECT_EQ(openedAt, std::vector<std::string>{"D:\\QAV12"});
        EXPECT_EQ(window.FolderBox().Text(), c.text);
    }
}

TEST_F(InstallWindowTest, InstallButtonHandsOverTheEditedFolderOncePerPress) {
    std::vector<std::string> folders;
    window.SetOnInstall([&](const std::string& folder) {
        folders.push_back(folder);
        // A press while the install runs (its memo lines let messages through) is ignored.
        click(control(kButton1Id));
    });
    ::SetWindowTextW(control(kTxtPathId), L"C:\\Chương trình\\QAV");
    click(control(kButton1Id));
    EXPECT_EQ(folders, std::vector<std::string>{"C:\\Chương trình\\QAV"});
}

TEST_F(InstallWindowTest, TabAndShiftTabGoRoundTheControlsAndLeaveTheMemo) {
    const std::vector<int> forward = {kTxtPathButtonId, kButton1Id, kButton2Id, kMLogId, kTxtPathId};
    const std::vector<int> backward = {kMLogId, kButton2Id, kButton1Id, kTxtPathButtonId, kTxtPathId};
    for (const bool shift : {false, true}) {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        ::SetFocus(control(kTxtPathId));
        ASSERT_EQ(::GetFocus(), control(kTxtPathId));
        for (const int id : shift ? backward : forward) {
            SCOPED_TRACE(::testing::Message() << (shift ? "Shift+Tab to " : "Tab to ") << id);
            press(::GetFocus(), VK_TAB);
            EXPECT_EQ(::GetFocus(), control(id));
        }
        keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
    }
    // The folder box is entered with its text selected; the memo keeps no tab of the key.
    DWORD start = 1;
    DWORD end = 0;
    ::SendMessageW(control(kTxtPathId), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 8u);
    EXPECT_EQ(window.MemoText(), "");
}

TEST_F(InstallWindowTest, EnterPressesTheDefaultButtonOrTheFocusedOne) {
    std::vector<std::string> installs;
    int pickerOpened = 0;
    window.SetOnInstall([&](const std::string& folder) { installs.push_back(folder); });
    window.FolderBox().SetPicker([&](HWND, const std::string&) {
        ++pickerOpened;
        return std::nullopt;
    });
    struct Case {
        int focus;
        std::size_t installs;
        int pickerOpened;
    };
    const Case cases[] = {
        {kTxtPathId, 1, 0},       // "Cài đặt" is the default button
        {kButton1Id, 1, 0},       //
        {kTxtPathButtonId, 0, 1}, // the focused folder button opens the picker
        {kMLogId, 0, 0},          // Enter makes a new line in the memo
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        const std::size_t installsBefore = installs.size();
        pickerOpened = 0;
        ::SetFocus(control(c.focus));
        press(control(c.focus), VK_RETURN);
        EXPECT_EQ(installs.size() - installsBefore, c.installs);
        EXPECT_EQ(pickerOpened, c.pickerOpened);
        EXPECT_TRUE(window.IsOpen());
    }
    EXPECT_EQ(installs, (std::vector<std::string>{"D:\\QAV12", "D:\\QAV12"}));
    pickerOpened = 0;
    // The space bar on the folder button, as on any button.
    ::SetFocus(control(kTxtPathButtonId));
    ::SendMessageW(control(kTxtPathButtonId), WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(control(kTxtPathButtonId), WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(pickerOpened, 1);
}

TEST_F(InstallWindowTest, EscAndEnterOnCancelCloseTheWindowOnlyWhenNoInstallRuns) {
    // Idle: Esc anywhere, or Enter on "Hủy bỏ", closes the window.
    struct Case {
        int focus;
        WPARAM key;
    };
    const Case cases[] = {{kTxtPathId, VK_ESCAPE}, {kMLogId, VK_ESCAPE}, {kButton2Id, VK_RETURN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        TWin32InstallWindow other;
        other.Create(kCaption, "D:\\QAV12");
        HWND target = ::GetDlgItem(other.Handle(), c.focus);
        ::SetFocus(target);
        ::PostMessageW(target, WM_KEYDOWN, c.key, 0);
        other.ProcessMessages();
        EXPECT_FALSE(other.IsOpen());
    }
    // During an install Esc does nothing, now or after it.
    window.SetOnInstall([&](const std::string&) {
        for (const int id : {kTxtPathId, kMLogId}) {
            ::SetFocus(control(id));
            press(control(id), VK_ESCAPE);
        }
    });
    click(control(kButton1Id));
    EXPECT_TRUE(window.IsOpen());
    EXPECT_EQ(window.MemoText(), "");
}

TEST_F(InstallWindowTest, CancelButtonAndCloseEndTheWindowButNotARunningInstall) {
    // "Hủy bỏ" and the window's own close both end it.
    for (const bool useButton : {true, false}) {
        TWin32InstallWindow other;
        other.Create(kCaption, "D:\\QAV12");
        HWND handle = other.Handle();
        if (useButton)
            click(::GetDlgItem(handle, kButton2Id));
        else
            ::SendMessageW(handle, WM_CLOSE, 0, 0);
        EXPECT_FALSE(other.IsOpen());
        EXPECT_FALSE(::IsWindow(handle));
    }
    // During an install the window stays until the install has returned.
    HWND handle = window.Handle();
    bool openAfterCancel = false;
    std::string memoAtEnd;
    window.SetOnInstall([&](const std::string&) {
        click(control(kButton2Id));
        ::SendMessageW(handle, WM_CLOSE, 0, 0);
        // A press of "Cài đặt" meanwhile is ignored and does not close the window early.
        click(control(kButton1Id));
        openAfterCancel = ::IsWindow(handle) && window.IsOpen();
        window.AppendMemoLine("Đã thực hiện xong!");
        memoAtEnd = window.MemoText();
    });
    window.AppendMemoLine("Đang cài đặt");
    click(control(kButton1Id));
    EXPECT_TRUE(openAfterCancel);
    // The memo said once that the close comes after the install, and nothing else.
    EXPECT_EQ(memoAtEnd, std::string("Đang cài đặt\r\n") + kCloseAfterRunText + "\r\nĐã thực hiện xong!");
    EXPECT_FALSE(window.IsOpen());
    EXPECT_FALSE(::IsWindow(handle));
}

} // namespace
} // namespace qav::platform::win32
