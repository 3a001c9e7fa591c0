// qav-demo-db: what the demo does on the installed server besides running the installer. It
// logs in as the superuser with the installer's configured password (QAV_DB_PASSWORD or the
// built-in default), so that no password is written in the demo script or on a command line.
//   qav-demo-db free-port                  a TCP port on 127.0.0.1 that is free now
//   qav-demo-db --port N load-older FILE   drops qav and builds it again from FILE
//   qav-demo-db --port N show              row counts of qav's tables and a few rows
//   qav-demo-db --port N save-digest FILE  digests of the qav columns that chuan also has
//   qav-demo-db --port N check-digest FILE the same digests again, compared with FILE

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

using namespace qav::e2e;

namespace {

int usage() {
    std::cerr
        << "usage: qav-demo-db free-port\n"
           "       qav-demo-db --port N load-older FILE | show | save-digest FILE | check-digest FILE\n";
    return 2;
}

int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

void printRows(const Db& db, const std::string& title, const std::string& sql) {
    std::cout << "  " << title << ":\n";
    for (const auto& row : db.rows(sql)) {
        std::cout << "    ";
        for (std::size_t i = 0; i < row.size(); ++i)
            std::cout << (i ? " | " : "") << row[i];
        std::cout << "\n";
    }
}

void show(int port) {
    const Db db(port, "qav");
    std::cout << "  Rows per table of qav:\n";
    for (const auto& [table, d] : digest(db, userColumns(db)))
        std::cout << "    " << std::left << std::setw(28) << table << std::right << std::setw(5) << d.rows
                  << "\n";
    printRows(db, "Customers (public.khach_hang)",
              "SELECT ma_kh, ten_kh, han_muc_no FROM public.khach_hang ORDER BY ma_kh");
    printRows(db, "Vouchers (public.chung_tu)",
              "SELECT so_ct, ngay_ct, tong_tien, dien_giai FROM public.chung_tu ORDER BY id");
}

// One line per table: name, rows, digest, columns (comma separated).
void saveDigest(int port, const std::string& file) {
    const Db qav(port, "qav"), chuan(port, "chuan");
    const Columns kept = commonColumns(userColumns(qav), userColumns(chuan));
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [table, d] : digest(qav, kept)) {
        out << table << '\t' << d.rows << '\t' << d.md5 << '\t';
        for (std::size_t i = 0; i < kept.at(table).size(); ++i)
            out << (i ? "," : "") << kept.at(table)[i];
        out << '\n';
    }
    if (!out) throw std::runtime_error("cannot write " + file);
}

int checkDigest(int port, const std::string& file) {
    const Db qav(port, "qav");
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file);
    int changed = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string table, rows, md5, columnList;
        std::getline(fields, table, '\t');
        std::getline(fields, rows, '\t');
        std::getline(fields, md5, '\t');
        std::getline(fields, columnList);
        Columns columns;
        std::istringstream names(columnList);
        for (std::string c; std::getline(names, c, ',');)
            columns[table].push_back(c);
        const TableDigest now = digest(qav, columns).at(table);
        const bool same = now.rows == std::stol(rows) && now.md5 == md5;
        changed += same ? 0 : 1;
        std::cout << "    " << std::left << std::setw(28) << table << std::right << std::setw(5) << now.rows
                  << " rows, " << columns[table].size()
                  << " kept columns: " << (same ? "unchanged" : "CHANGED") << "\n";
    }
    return changed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "free-port") {
        const int port = freeTcpPort();
        if (port <= 0) return 1;
        std::cout << port << "\n";
        return 0;
    }
    if (args.size() < 3 || args[0] != "--port") return usage();
    try {
        const int port = std::stoi(args[1]);
        const std::string& command = args[2];
        if (command == "show" && args.size() == 3) {
            show(port);
            return 0;
        }
        if (args.size() != 4) return usage();
        if (command == "load-older") {
            {
                const Db admin(port, "postgres");
                admin.exec("DROP DATABASE IF EXISTS qav WITH (FORCE)");
                admin.exec("CREATE DATABASE qav WITH TEMPLATE = template0 ENCODING = 'UTF8'");
                admin.exec("ALTER DATABASE qav OWNER TO postgres");
            }
            const Db db(port, "qav");
            db.exec(readText(args[3]));
            return 0;
        }
        if (command == "save-digest") {
            saveDigest(port, args[3]);
            return 0;
        }
        if (command == "check-digest") return checkDigest(port, args[3]);
    } catch (const std::exception& ex) {
        std::cerr << "qav-demo-db: " << ex.what() << "\n";
        return 1;
    }
    return usage();
}
