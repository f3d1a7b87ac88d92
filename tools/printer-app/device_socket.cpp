/*
 * Picks TCP connections out of the process's own descriptors by comparing each one's peer with a
 * list of addresses, then reads the kernel's counters for them. Both searches walk /proc/self/fd
 * afresh, keep no state between calls and give up when two connections fit. The descriptors found
 * are borrowed: nothing here closes them.
 */
#include "device_socket.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <filesystem>

namespace dravlin::printer_app {

namespace {

// Compares family, port and address only, as the rest of the structure may differ for the same
// peer; families other than IPv4 and IPv6 never match.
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

// The descriptors of the process that are connections to any of `peers`.
std::vector<int> connections_to(const std::vector<sockaddr_storage>& peers) {
    std::vector<int> found;
    if (peers.empty()) return found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::stoi(entry.path().filename().string());
        if (is_peer(fd, peers)) found.push_back(fd);
    }
    return found;
}

// Counts what the peer has not acknowledged yet, sent or not; a failed query counts as 0.
uint64_t waiting_bytes(int fd) {
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<uint64_t>(queued) : 0;
}

}  // namespace

int find_device_socket(const std::vector<sockaddr_storage>& peers, uint64_t written) {
    int found = -1;
    for (const int fd : connections_to(peers)) {
        const std::optional<uint64_t> acked = acknowledged_bytes(fd);
        if (!acked || *acked + waiting_bytes(fd) != written) continue;
        if (found >= 0) return -1;
        found = fd;
    }
    return found;
}

std::optional<uint64_t> acknowledged_bytes(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    // The kernel sets len to what it filled in, so one that does not know this field gives no
    // value instead of a misleading 0.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    return info.tcpi_bytes_acked;
}

bool cut_waiting_connection(const std::vector<sockaddr_storage>& peers) {
    int found = -1;
    for (const int fd : connections_to(peers)) {
        if (waiting_bytes(fd) == 0) continue;
        if (found >= 0) return false;
        found = fd;
    }
    // Shutdown wakes a write blocked on the connection but leaves the descriptor open for its
    // owner to close. With 0 and 4096 bytes waiting on two connections, the second is cut; with 10
    // and 4096, neither.
    return found >= 0 && shutdown(found, SHUT_RDWR) == 0;
}

}  // namespace dravlin::printer_app
