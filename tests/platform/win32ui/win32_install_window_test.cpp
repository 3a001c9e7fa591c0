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

TEST_F(InstallWindowTest, MemoTakesLongOutputWithTheCaretAtItsEnd) {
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
    EXPECT_EQ(start, expected.size());
    EXPECT_EQ(end, expected.size());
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
    window.SetOnInstall([&](const std::string&) {
        click(control(kButton2Id));
        openAfterCancel = ::IsWindow(handle) && window.IsOpen() && !window.MemoText().empty();
    });
    window.AppendMemoLine("Đang cài đặt");
    click(control(kButton1Id));
    EXPECT_TRUE(openAfterCancel);
    EXPECT_FALSE(window.IsOpen());
    EXPECT_FALSE(::IsWindow(handle));
}

} // namespace
} // namespace qav::platform::win32
