// Stands in for the Microsoft Visual C++ runtime installer "vc_redist.x64.exe" in a payload built
// without the real one (QAV_VC_REDIST empty): it installs nothing and reports success, so that
// the installer's runtime step runs its command line as it would with the real package.

#include <cstdio>

int main() {
    std::puts("vc_redist.x64.exe: stand-in for the Visual C++ runtime installer; nothing installed.");
    return 0;
}
