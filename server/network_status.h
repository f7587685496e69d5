#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whether the machine has a network at all, decided the way the client always
// has: an ordinary local address is enough; otherwise the connection flags.

enum ConnectionFlag : unsigned {
    kConnectionModem = 0x01,
    kConnectionLan = 0x02,
    kConnectionProxy = 0x04,
};

struct NetworkInterface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool pointToPoint = false;
    bool hasIpv4 = false;
    std::array<std::uint8_t, 4> ipv4{};
};

// Pure decisions over plain data.
QString FormatLocalAddresses(const std::vector<std::array<std::uint8_t, 4>>& addresses);
std::vector<std::array<std::uint8_t, 4>> LocalAddresses(const std::vector<NetworkInterface>& interfaces);
unsigned ConnectionFlagsFrom(const std::vector<NetworkInterface>& interfaces, bool proxyConfigured);
QString ConnectionTypeWord(unsigned flags);
int DecideNetworkAvailable(const QString& localIp, const std::function<QString()>& connectionType);

// What the system says now (network_status_linux.cpp).
std::vector<NetworkInterface> ReadNetworkInterfaces();

// Whether requests go through a proxy, from whatever source names one.
bool ProxyConfigured();

QString GetLocalIP();
QString GetConnectionType();
int IsNetworkAvailable();

// A short text that tells machines apart: the last 8 characters of the root
// volume's 32-bit serial number written as a signed decimal number (a serial
// of 2^31 or more is negative). It belongs with the network status because
// the service request may send it, as its "AppKey:" header line, beside the
// token's lines; the health page needs neither, so this client sends none,
// and only its test calls it. A platform that asks for the key gets it from
// here.
QString FormatMachineKey(std::uint32_t serial);
// The root file system's 32-bit number, when the system gives one.
std::optional<std::uint32_t> RootVolumeSerial();
// "0" when there is no number to be had.
QString GetMachineKey();
