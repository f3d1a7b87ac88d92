/*
 * Resolves a socket URI to the addresses its connection may have, then searches this process's
 * open descriptors for a connection to one of them with bytes still queued, and shuts it down. The
 * caller passes the result of device_peers to cut_waiting_connection; nothing is kept between the
 * calls.
 */
#include "connection_cut.h"

#include <cups/cups.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace dravlin::printer_app {

namespace {

// Compares only family, port and address, since other fields of the structures may differ for the
// same peer. Families other than IPv4 and IPv6 never match.
bool same_peer(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// False for files, pipes, and sockets without a peer, such as listening ones, where getpeername
// fails.
bool is_peer(int fd, const std::vector<sockaddr_storage>& peers) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
    for (const sockaddr_storage& p : peers)
        if (same_peer(peer, p)) return true;
    return false;
}

}  // namespace

std::vector<sockaddr_storage> device_peers(const char* uri) {
    std::vector<sockaddr_storage> peers;
    char scheme[32], user[32], host[256], resource[256];
    int port = 0;
    if (uri == nullptr ||
        httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                        resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        std::strcmp(scheme, "socket") != 0)
        return peers;
    // A host may have both IPv4 and IPv6 addresses, and the connection may use either, so all are
    // collected.
    http_addrlist_t* list = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
    for (http_addrlist_t* a = list; a != nullptr; a = a->next) {
        sockaddr_storage peer{};
        const socklen_t len = static_cast<socklen_t>(httpAddrLength(&a->addr));
        if (len > 0 && len <= sizeof peer) {
            std::memcpy(&peer, &a->addr, len);
            peers.push_back(peer);
        }
    }
    httpAddrFreeList(list);
    return peers;
}

bool cut_waiting_connection(const std::vector<sockaddr_storage>& peers) {
    if (peers.empty()) return false;
    int found = -1;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::stoi(entry.path().filename().string());
        int queued = 0;
        // SIOCOUTQ counts the bytes in the send queue; an idle connection has 0 and is passed
        // over.
        if (!is_peer(fd, peers) || ioctl(fd, SIOCOUTQ, &queued) != 0 || queued <= 0) continue;
        // With a second match there is no telling which is meant, so neither is cut.
        if (found >= 0) return false;
        found = fd;
    }
    // Shut down, not closed: the descriptor still belongs to the code writing on it.
    return found >= 0 && shutdown(found, SHUT_RDWR) == 0;
}

}  // namespace dravlin::printer_app
