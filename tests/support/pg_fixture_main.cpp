// Starts or stops the throwaway PostgreSQL cluster of one test run:
//   qav-test-pg start STATE_DIR PG_DIR
//   qav-test-pg stop STATE_DIR
#include <exception>
#include <iostream>
#include <string>

#include "tests/support/pg_cluster.h"

int main(int argc, char** argv) {
    try {
        const std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "start" && argc == 4) {
            const auto info = qav::test::startCluster(argv[2], argv[3]);
            std::cout << "test cluster on 127.0.0.1:" << info.port << " (" << info.dataDir << ")\n";
            return 0;
        }
        if (cmd == "stop" && argc == 3) {
            qav::test::stopCluster(argv[2]);
            std::cout << "test cluster stopped\n";
            return 0;
        }
        std::cerr << "usage: qav-test-pg start STATE_DIR PG_DIR | stop STATE_DIR\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "qav-test-pg: " << e.what() << "\n";
        return 1;
    }
}
