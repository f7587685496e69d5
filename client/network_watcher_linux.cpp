#include "client/network_watcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

NetworkWatcher::NetworkWatcher(QObject* parent) : QObject(parent)
{
    // The kernel's routing messages: links and addresses, IPv4 and IPv6.
    m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetworkWatcher::ReadMessages);
}

NetworkWatcher::~NetworkWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        close(m_fd);
}

void NetworkWatcher::ReadMessages()
{
    // Everything waiting is read, so that a burst of messages is told once.
    bool cameUp = false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // ENOBUFS: messages were lost, and one of them may have said so.
            if (errno == ENOBUFS)
                cameUp = true;
            break;
        }
        if (n == 0)
            break;
        // Each message is checked against what was read before it is looked at.
        size_t offset = 0;
        while (offset + sizeof(nlmsghdr) <= size_t(n)) {
            const auto* h = reinterpret_cast<const nlmsghdr*>(buffer + offset);
            if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > size_t(n) - offset)
                break;
            if (h->nlmsg_type == RTM_NEWADDR)
                cameUp = true;
            if (h->nlmsg_type == RTM_NEWLINK && h->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
                const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
                if ((link->ifi_flags & IFF_UP) && (link->ifi_flags & IFF_RUNNING))
                    cameUp = true;
            }
            offset += NLMSG_ALIGN(h->nlmsg_len);
        }
    }
    if (cameUp)
        emit changed();
}
