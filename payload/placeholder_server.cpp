// Stand-in for the QAV 12 application server ("QAV_SVRD") in this build's payload. It runs
// until it is terminated, so that the installer's step that stops a running server has a
// process to find by its executable's name.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("QAV_SVRD: placeholder of the QAV 12 application server");
        return 0;
    }
    std::puts("QAV_SVRD: placeholder of the QAV 12 application server; waiting until stopped.");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
