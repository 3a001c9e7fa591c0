// What the Windows tests need of the cluster helpers: a free port, found through Winsock.
#include <winsock2.h>

#include <stdexcept>

#include "tests/support/pg_cluster.h"

namespace qav::test {
namespace {

/// Winsock started for the owner's lifetime.
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    }
    ~WinsockSession() { ::WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

/// A socket closed with its owner.
class Socket {
public:
    explicit Socket(SOCKET s) : m_socket(s) {}
    ~Socket() {
        if (m_socket != INVALID_SOCKET) ::closesocket(m_socket);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return m_socket; }

private:
    SOCKET m_socket;
};

} // namespace

int freeTcpPort() {
    WinsockSession session;
    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s.get() == INVALID_SOCKET) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int len = sizeof addr;
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no free port");
    return ntohs(addr.sin_port);
}

} // namespace qav::test
