#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform {

/// The desktop shell on a freedesktop system. Special folders follow the XDG base and user
/// directories (the environment, then ~/.config/user-dirs.dirs, then the usual defaults under
/// the home folder); a shortcut is a ".desktop" file named after its caption.
class TPosixShell final : public installer::IShell {
public:
    /// $TMPDIR, else /tmp, with a trailing slash.
    std::string GetTempFolder() override;

    /// Desktop: $XDG_DESKTOP_DIR, the user-dirs file, else ~/Desktop. Personal: the documents
    /// folder. AppData: $XDG_CONFIG_HOME or ~/.config. LocalAppData: $XDG_DATA_HOME or
    /// ~/.local/share. Programs: its "applications" folder. Profile: the home folder.
    std::string SpecialFolderPath(int code) override;

    /// Writes "<caption>.desktop" (an application entry that starts `target` in its own folder)
    /// and makes it executable, as desktops require before they launch it.
    bool CreateShortcut(const std::string& target, const std::string& caption, const std::string& folder,
                        int code) override;

    /// /proc/self/exe.
    std::string ExecutablePath() override;

    /// open(O_CREAT | O_EXCL | O_NOFOLLOW, 0600), then write until all is written.
    void WriteNewFile(const std::string& path, std::string_view data) override;
};

/// The text of a desktop entry that starts `target` with `workingFolder` as current folder.
std::string DesktopEntryText(const std::string& target, const std::string& caption,
                             const std::string& workingFolder);

} // namespace qav::platform
