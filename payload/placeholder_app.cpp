// Stand-in for the QAV 12 accounting application "qav12d.exe" in this build's Windows payload:
// the installer's desktop shortcut points here.

#include <cstdio>

int main() {
    std::puts("QAV 12: this is the placeholder of the accounting application (qav12d).");
    std::puts("The application itself is not part of this build; its database is 'qav' on the local server.");
    return 0;
}
