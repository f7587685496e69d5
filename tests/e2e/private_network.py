#!/usr/bin/env python3
"""Runs a command in a private network of its own, as a desk with a name
server problem would see the world. Started inside a new network and mount
namespace (unshare --net --mount), it brings the loopback and one dummy
interface up (a pair of virtual ones: a network cable), puts its own resolv.conf over the system's, starts a name
server that never answers and (unless --no-answer) one that answers the given
hosts with 127.0.0.1, starts the stand-in platform server on 127.0.0.1:80,
then runs the command. What it starts stops when the command ends, or by
itself after --lifetime.

--quick-names leaves the silent name server out; --start-script FILE adds
FILE's JavaScript to the stand-in's start page.

usage: private_network.py --hosts H1,H2 --log LOG [--no-answer] [--quick-names]
                          [--start-script FILE] [--lifetime S] -- COMMAND...
"""
import argparse
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "standin_server.py")
SILENT, ANSWERING = "127.0.0.3", "127.0.0.2"


def answer(query, hosts):
    """A reply to one DNS query: A records of 127.0.0.1 for the hosts, an
    empty answer for their other types, 'no such name' for anything else."""
    ident, flags = struct.unpack(">HH", query[:4])
    pos, labels = 12, []
    while pos < len(query) and query[pos]:
        labels.append(query[pos + 1:pos + 1 + query[pos]].decode("ascii", "replace"))
        pos += 1 + query[pos]
    qtype = struct.unpack(">H", query[pos + 1:pos + 3])[0]
    question = query[12:pos + 5]
    name = ".".join(labels).lower()
    known = name in hosts
    rcode = 0 if known else 3
    records = b""
    count = 0
    if known and qtype == 1:
        records = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
        count = 1
    head = struct.pack(">HHHHHH", ident, 0x8400 | (flags & 0x0100) | 0x0080 | rcode, 1, count, 0, 0)
    return head + question + records


def serve_dns(address, hosts, lifetime, silent):
    pid = os.fork()
    if pid:
        return pid
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, 53))
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline:
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            query, peer = sock.recvfrom(512)
        except socket.timeout:
            continue
        if not silent and len(query) > 12:
            try:
                sock.sendto(answer(query, hosts), peer)
            except (IndexError, struct.error):
                pass
    os._exit(0)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--hosts", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--no-answer", action="store_true")
    ap.add_argument("--quick-names", action="store_true")
    ap.add_argument("--start-script", default="")
    ap.add_argument("--lifetime", type=float, default=300)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    opts = ap.parse_args()
    command = opts.command[1:] if opts.command[:1] == ["--"] else opts.command
    hosts = set(h.lower() for h in opts.hosts.split(","))

    for args in (["ip", "link", "set", "lo", "up"], ["ip", "link", "add", "desk0", "type", "veth", "peer", "name", "desk1"],
                 ["ip", "addr", "add", "10.77.0.2/24", "dev", "desk0"], ["ip", "link", "set", "desk0", "up"],
                 ["ip", "link", "set", "desk1", "up"]):
        subprocess.run(args, check=True)
    # A desk's network has settled before the programs on it start: the
    # interfaces' own addresses come a moment after they are up, and a browser
    # engine that sees them come drops its look-ups then (ERR_NETWORK_CHANGED).
    settled_by = time.monotonic() + 10
    while time.monotonic() < settled_by:
        addresses = subprocess.run(["ip", "-o", "-6", "addr", "show"], capture_output=True, text=True).stdout
        if all(" %s " % link in addresses for link in ("desk0", "desk1")) and "tentative" not in addresses:
            break
        time.sleep(0.05)
    # The desk's name servers: the first never answers.
    resolv = tempfile.NamedTemporaryFile("w", prefix="resolv-", suffix=".conf", delete=False)
    resolv.write(("" if opts.quick_names else "nameserver %s\n" % SILENT) + "nameserver %s\n" % ANSWERING)
    resolv.close()
    os.chmod(resolv.name, 0o644)
    subprocess.run(["mount", "--bind", resolv.name, "/etc/resolv.conf"], check=True)
    # The mount holds the file from now on; its name would outlive the run.
    os.unlink(resolv.name)
    servers = [serve_dns(SILENT, hosts, opts.lifetime, silent=True),
               serve_dns(ANSWERING, hosts, opts.lifetime, silent=opts.no_answer)]
    port_file = opts.log + ".port"
    standin = subprocess.Popen([sys.executable, SERVER, "--port", "80", "--up", ",".join(hosts), "--lifetime",
                                str(opts.lifetime), "--log", opts.log, "--port-file", port_file]
                               + (["--start-script", opts.start_script] if opts.start_script else []),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while not os.path.exists(port_file) and time.monotonic() < deadline:
        time.sleep(0.05)
    code = subprocess.call(command)
    for pid in servers + [standin.pid]:
        os.kill(pid, signal.SIGTERM)
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
