#!/usr/bin/env python3
"""The package tried as a user would: installed with apt into a clean, minimal
root of a Debian release, started from the menu's command by an ordinary user
under Xvfb against the stand-in server, then purged.

usage: test_installed.py DEB BUILD_DIR [SUITE]

Needs root (for the root file system, its mounts and chroot). The minimal root
is made once with mmdebstrap and kept as a tarball in the cache folder, keyed by
the suite and the package sources; downloaded packages are kept beside it, so a
second run downloads nothing.
"""
import functools
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from email.utils import parsedate_to_datetime

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import (CAPTION_MARK, Display, StandIn, check, read_hosts, read_login_entry, scramble,  # noqa: E402
                     seccomp_modes, unscramble, wait_for)

HEALTH = "/80417fahuo/estar/client/checkwebx.htm"
PUBLISH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "publish")
# The page's zoom level, reported as it loads and whenever it changes.
ZOOM_SCRIPT = ("report('zoom', devicePixelRatio);"
               "addEventListener('resize', function () { report('zoom', devicePixelRatio); });")
HOST_SUITE = "bookworm"
EXAMPLE = "usr/share/doc/vantor/examples/vantor.ini"
KEYRING = "vantor-archive-keyring"
# What the keyring package installs on a desk.
KEYRING_FILES = ("usr/share/keyrings/vantor-archive-keyring.gpg", "etc/apt/sources.list.d/vantor.sources",
                 "etc/apt/preferences.d/vantor.pref")
# A package every desk with the client has, the name a stranger's package in
# the repository would take.
FOREIGN = "publicsuffix"


def host_suite():
    with open("/etc/os-release") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip()
    return HOST_SUITE


def sources_for(suite):
    """The machine's own Debian package sources, for the given release."""
    with open("/etc/apt/sources.list.d/debian.sources") as f:
        text = "".join(line for line in f if not line.startswith("#"))
    return text.replace(host_suite(), suite)


def cached_root(suite, cache):
    sources = sources_for(suite)
    key = hashlib.sha256(("apt\n" + suite + "\n" + sources).encode()).hexdigest()[:16]
    tarball = os.path.join(cache, "root-%s-%s.tar" % (suite, key))
    if not os.path.exists(tarball):
        os.makedirs(cache, exist_ok=True)
        src = os.path.join(cache, "sources-%s-%s.sources" % (suite, key))
        with open(src, "w") as f:
            f.write(sources)
        started = time.monotonic()
        subprocess.run(["mmdebstrap", "--variant=apt", "--format=tar", "--quiet", suite, tarball + ".part", src], check=True)
        os.replace(tarball + ".part", tarball)
        print("made the %s root in %.0f s" % (suite, time.monotonic() - started), flush=True)
    return tarball


class Root:
    """A fresh root from the cached tarball, with what a desktop program needs mounted."""

    def __init__(self, tarball, archives):
        self.path = tempfile.mkdtemp(prefix="vantor-root-", dir="/var/tmp")
        self.mounts = []
        subprocess.run(["tar", "-xf", tarball, "-C", self.path], check=True)
        shutil.copy("/etc/resolv.conf", os.path.join(self.path, "etc/resolv.conf"))
        os.makedirs(archives, exist_ok=True)
        # The X servers' socket folder, which no X server has made yet on a
        # fresh machine.
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        for source, target, options in (
                ("proc", "proc", ["-t", "proc"]), ("sysfs", "sys", ["-t", "sysfs"]),
                ("/dev", "dev", ["--bind"]), ("/dev/pts", "dev/pts", ["--bind"]),
                ("tmpfs", "dev/shm", ["-t", "tmpfs"]), ("/tmp/.X11-unix", "tmp/.X11-unix", ["--bind"]),
                (archives, "var/cache/apt/archives", ["--bind"])):
            where = os.path.join(self.path, target)
            os.makedirs(where, exist_ok=True)
            try:
                subprocess.run(["mount"] + options + [source, where], check=True)
            except subprocess.CalledProcessError:
                self.close()
                raise
            self.mounts.append(where)

    def run(self, *args, check_rc=True):
        return subprocess.run(["chroot", self.path] + list(args), check=check_rc, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)

    def add_user(self, name, uid):
        """An ordinary user, written straight into the account files."""
        with open(os.path.join(self.path, "etc/passwd"), "a") as f:
            f.write("%s:x:%d:%d::/home/%s:/bin/sh\n" % (name, uid, uid, name))
        with open(os.path.join(self.path, "etc/group"), "a") as f:
            f.write("%s:x:%d:\n" % (name, uid))
        home = os.path.join(self.path, "home", name)
        os.makedirs(home)
        os.chown(home, uid, uid)
        return home

    def close(self):
        for where in reversed(self.mounts):
            if subprocess.run(["umount", where], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", where], capture_output=True)
        # Only once nothing is mounted inside may the tree go.
        if all(subprocess.run(["mountpoint", "-q", m]).returncode != 0 for m in self.mounts):
            shutil.rmtree(self.path, ignore_errors=True)


def usr_snapshot(root):
    listing = {}
    for folder, _, files in os.walk(os.path.join(root, "usr")):
        for name in files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            listing[os.path.relpath(path, root)] = (st.st_size, st.st_mtime_ns, st.st_mode)
    return listing


def start(root, display, server, user, home):
    """Runs the installed program as an ordinary user inside the root. The root
    is entered with pivot_root in a mount namespace of its own, not chroot: in
    a chroot the kernel refuses the user namespaces the engine's sandbox is
    built on, as it would on no real desktop."""
    enter = ('mount --rbind "$1" "$1" && cd "$1" && mkdir -p .oldroot && pivot_root . .oldroot && cd / '
             '&& shift && exec "$@"')
    env = ["DISPLAY=" + display.name, "HOME=" + home, "LANG=C.UTF-8", "http_proxy=" + server.proxy, "no_proxy="]
    return subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c", enter, "sh", root.path,
                             "setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups",
                             "env", "-i"] + env + ["/usr/bin/vantor"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def close(display, proc):
    win = wait_for("the main window", lambda: next(iter(display.windows(CAPTION_MARK)), None), timeout=60)
    display.key(win, "alt+F4")
    try:
        check(proc.wait(10) == 0, "exit code")
    except subprocess.TimeoutExpired:
        raise AssertionError("the client did not end within 10 s")


def served(folder):
    """The folder over http on the loopback address, from a thread of this
    test; it stops with the test."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


def next_version(deb, out, change=None, bump=1):
    """The same package as the next version (its last number raised by
    `bump`) in the folder `out`: what an operator's next build would be.
    `change(unpacked)` may alter its files first."""
    unpacked = tempfile.mkdtemp(prefix="vantor-next-")
    try:
        subprocess.run(["dpkg-deb", "-R", deb, unpacked], check=True)
        if change:
            change(unpacked)
        control = os.path.join(unpacked, "DEBIAN", "control")
        with open(control) as f:
            text = f.read()
        version = re.search(r"^Version: (\S+)$", text, re.M).group(1)
        base, release = version.split("+", 1)
        parts = base.split(".")
        parts[-1] = str(int(parts[-1]) + bump)
        new = ".".join(parts) + "+" + release
        with open(control, "w") as f:
            f.write(text.replace("Version: " + version, "Version: " + new))
        os.makedirs(out, exist_ok=True)
        path = os.path.join(out, os.path.basename(deb).replace(version, new))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", unpacked, path], check=True, capture_output=True)
        return path, new
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)


def recommending_keyring(unpacked, wanted):
    """The package recommending the repository's keyring package, as releases
    after 1.0.0.1 do, or not, as those up to it did."""
    control = os.path.join(unpacked, "DEBIAN", "control")
    with open(control) as f:
        lines = f.read().splitlines()
    old = next((line for line in lines if line.startswith("Recommends:")), None)
    names = [n.strip() for n in old.split(":", 1)[1].split(",") if n.strip() != KEYRING] if old else []
    names += [KEYRING] if wanted else []
    if old:
        lines.remove(old)
    if names:
        lines.insert(next(i for i, line in enumerate(lines) if line.startswith("Description:")),
                     "Recommends: " + ", ".join(names))
    with open(control, "w") as f:
        f.write("\n".join(lines) + "\n")


def with_admin_conffile(unpacked):
    """As versions up to 1.0.0.1 were: the example shipped as the
    configuration file /etc/vantor/vantor.ini."""
    os.makedirs(os.path.join(unpacked, "etc/vantor"), exist_ok=True)
    shutil.copy(os.path.join(unpacked, EXAMPLE), os.path.join(unpacked, "etc/vantor/vantor.ini"))
    with open(os.path.join(unpacked, "DEBIAN", "conffiles"), "a") as f:
        f.write("/etc/vantor/vantor.ini\n")
    recommending_keyring(unpacked, False)


def with_changed_example(unpacked):
    with open(os.path.join(unpacked, EXAMPLE), "a") as f:
        f.write("# A line the next release added.\n")
    recommending_keyring(unpacked, True)


def foreign_package(out, tag):
    """A package of another name than the client's, newer than Debian's, in
    a file named as a client's release."""
    unpacked = tempfile.mkdtemp(prefix="vantor-foreign-")
    try:
        os.makedirs(os.path.join(unpacked, "DEBIAN"))
        with open(os.path.join(unpacked, "DEBIAN", "control"), "w") as f:
            f.write("Package: %s\nVersion: 9:99+%s\nArchitecture: all\nMaintainer: Someone <someone@example.org>\n"
                    "Description: not the client\n" % (FOREIGN, tag))
        os.makedirs(out, exist_ok=True)
        path = os.path.join(out, "vantor_1.0.0.99+%s_amd64.deb" % tag)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", unpacked, path], check=True, capture_output=True)
        return path
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)


def tree(folder):
    """Every file, folder and link under `folder`, files with a hash of their
    bytes and links with where they point."""
    found = {}
    for where, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(where, name)
            if os.path.islink(path):
                found[os.path.relpath(path, folder)] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
            else:
                found[os.path.relpath(path, folder)] = "folder"
    return found


def installed_version(root, package="vantor"):
    return root.run("dpkg-query", "-W", "-f=${Version}", package, check_rc=False).stdout


def zoomed(server, since, level):
    """Whether the page reported `level` since the `since`th report."""
    return any(abs(float(b["value"]) - level) < 0.01 for b in server.beacons("zoom")[since:])


def repository_round_trip(root, display, server, deb, suite, work, hosts):
    """Publish, install with apt on a desk set up by hand, use, publish the
    next version, move the desk to the keyring package, upgrade under the
    running client, start again; then a tampered release, a stranger's
    package refused, the signing key rotated, a failing signer and a
    stranger's package slipped into the repository. The first release is one
    from before the administrator's settings left /etc: it ships them as a
    configuration file, which the desk's administrator edits, and the next
    release changes the example."""
    gnupg = os.path.join(work, "gnupg")
    os.makedirs(gnupg, mode=0o700)
    env = dict(os.environ, GNUPGHOME=gnupg)

    def new_key(email, *options):
        subprocess.run(["gpg", "--batch", "--passphrase", ""] + list(options) + [
            "--quick-gen-key", "Vantor test <%s>" % email, "ed25519", "sign", "1d"], env=env, check=True,
            capture_output=True)
        listing = subprocess.run(["gpg", "--batch", "--list-keys", "--with-colons", "<%s>" % email], env=env,
                                 check=True, capture_output=True, text=True).stdout
        return next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))

    key = new_key("test@vantor-freight.example")
    repo = os.path.join(work, "repo")
    os.makedirs(repo)
    httpd = served(repo)
    url = "http://127.0.0.1:%d/" % httpd.server_address[1]
    ours = re.escape(url.rstrip("/"))
    env.update(VANTOR_SIGNING_KEY=key, VANTOR_REPOSITORY_URL=url)
    tag = dpkg_field(deb, "Version").rsplit("+", 1)[1]
    sources = os.path.join(root.path, "etc/apt/sources.list.d/vantor.sources")
    # apt takes a package it has in its cache folder, kept from run to run,
    # by its name and size: an earlier run's keyring package (another port
    # in its source) would pass for this one's. Nor should anything of the
    # repository's outlive the run.
    archives = os.path.join(root.path, "var/cache/apt/archives")
    for name in os.listdir(archives):
        if name.startswith(("vantor", FOREIGN + "_9%3a99")):
            os.remove(os.path.join(archives, name))
    times = {}

    def timed(name, fn):
        started = time.monotonic()
        result = fn()
        times[name] = times.get(name, 0) + time.monotonic() - started
        return result

    def publish(packages, ok=True, **settings):
        out = subprocess.run(["bash", PUBLISH, repo], env=dict(env, VANTOR_PACKAGES=packages, **settings),
                             capture_output=True, text=True)
        if ok:
            check(out.returncode == 0, "publish failed: " + out.stderr[-2000:])
        return out

    def said(out):
        return out.stdout[-3000:] + out.stderr[-3000:]

    def refused(out):
        """Whether apt said the repository was not to be trusted. Debian 12's
        apt (gpgv) ends with an error; Debian 13's (sqv) may keep the index it
        had and end 0, with a warning."""
        return out.returncode != 0 or re.search(r"^(Err|W|E):.*%s" % ours, said(out), re.M)

    def upgraded_to(version):
        out = timed("update", lambda: apt("update"))
        check(out.returncode == 0 and not re.search(r"^(W|E):.*(%s|vantor)" % ours, said(out), re.M),
              "apt-get update: " + said(out))
        out = timed("upgrade", lambda: apt("upgrade", "-y"))
        check(out.returncode == 0 and installed_version(root) == version,
              "upgrade: %s %s" % (installed_version(root), said(out)))

    def released(previous, folder, change=None):
        return next_version(os.path.join(previous, os.listdir(previous)[0]), os.path.join(work, folder), change)[1]

    def apt(*args):
        return root.run("env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-q", "-o", "Dpkg::Use-Pty=0", *args,
                        check_rc=False)

    try:
        first = os.path.join(work, "release-n")
        next_version(deb, first, with_admin_conffile, bump=0)
        out = timed("publish", lambda: publish(first))
        # The test's keys end tomorrow: publish says so every time.
        check(re.search(r"warning: the key %s expires on" % key, out.stderr), "no word of the key's end: " + out.stderr)
        with open(os.path.join(repo, "dists", suite, "Release")) as f:
            release = dict(line.split(": ", 1) for line in f.read().splitlines() if re.match(r"[\w-]+: ", line))
        valid = parsedate_to_datetime(release["Valid-Until"]) - parsedate_to_datetime(release["Date"])
        check(valid.total_seconds() == 30 * 86400, "Valid-Until is %s after the release" % valid)
        # A desk set up before the keyring package: its administrator copied
        # the key and the source publish made then.
        os.makedirs(os.path.join(root.path, "etc/apt/keyrings"), exist_ok=True)
        with open(os.path.join(root.path, "etc/apt/keyrings/vantor.gpg"), "wb") as f:
            subprocess.run(["gpg", "--batch", "--export", key], env=env, check=True, stdout=f)
        with open(sources, "w") as f:
            f.write("Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /etc/apt/keyrings/vantor.gpg\n"
                    % (url, suite))
        out = timed("update", lambda: apt("update"))
        check(out.returncode == 0, "apt-get update: " + out.stdout[-2000:] + out.stderr[-2000:])
        out = timed("install", lambda: apt("install", "-y", "vantor"))
        version = installed_version(root)
        check(out.returncode == 0 and version == dpkg_field(deb, "Version"),
              "install from the repository: %s %s" % (version, out.stdout[-2000:] + out.stderr[-2000:]))
        settings = os.path.join(root.path, "etc/vantor/vantor.ini")
        with open(settings, encoding="utf-8") as f:
            text = f.read()
        admin_hosts = [hosts[2], hosts[1], hosts[0]]
        with open(settings, "w", encoding="utf-8") as f:
            f.write(re.sub(r"^;Hosts=.*$", "Hosts=" + ";".join(admin_hosts), text, flags=re.M))

        # An ordinary user logs in (the session cookie), is remembered a host
        # and sets a zoom level.
        home = root.add_user("upgrader", 1002)
        loaded, zooms = len(server.beacons("loaded")), len(server.beacons("zoom"))
        proc = start(root, display, server, "1002", "/home/upgrader")
        win = wait_for("the main window", lambda: next(iter(display.windows(CAPTION_MARK)), None), timeout=60)
        wait_for("the start page", lambda: len(server.beacons("loaded")) > loaded, timeout=90)
        display.key(win, "ctrl+plus")
        wait_for("zoom 1.1", lambda: zoomed(server, zooms, 1.1), timeout=30)
        entry = read_login_entry(os.path.join(home, ".config", "vantor", "qzcfg.dat"))

        # The next version, published and upgraded to while the client runs.
        second = os.path.join(work, "release-n1")
        _, new = next_version(deb, second, with_changed_example)
        timed("publish", lambda: publish(second))
        # The desk moves to the keyring package, which the new version
        # recommends: the package takes the hand-copied source's place,
        # asking nothing, and apt finds the repository once.
        out = timed("update", lambda: apt("update"))
        check(out.returncode == 0, "apt-get update: " + said(out))
        out = apt("install", "-y", KEYRING)
        check(out.returncode == 0 and not os.path.exists(sources + ".dpkg-old"), "the keyring package: " + said(out))
        # With no one to answer a question, as unattended upgrades run.
        upgraded_to(new)
        with open(settings, encoding="utf-8") as f:
            kept = f.read()
        check("\nHosts=" + ";".join(admin_hosts) in kept, "the administrator's edit was lost: %r" % kept[:300])
        check(os.readlink("/proc/%d/exe" % proc.pid).endswith("(deleted)"),
              "the running client's program was not replaced: %s" % os.readlink("/proc/%d/exe" % proc.pid))
        # The client from before the upgrade keeps working until it is closed.
        zooms = len(server.beacons("zoom"))
        display.key(win, "ctrl+plus")
        wait_for("zoom 1.25 in the running client", lambda: zoomed(server, zooms, 1.25), timeout=30)
        close(display, proc)

        # The next start is the new version, with everything the user had.
        zooms, probes = len(server.beacons("zoom")), len(server.find(path=HEALTH))
        proc = start(root, display, server, "1002", "/home/upgrader")
        wait_for("the start page of the new version", lambda: zoomed(server, zooms, 1.25), timeout=90)
        check(not os.readlink("/proc/%d/exe" % proc.pid).endswith("(deleted)"), "the new start ran the old program")
        latest = server.find(path="/80417fahuo/index.html")[-1]
        sent = dict(latest["headers"]).get("Cookie", "")
        check("vsession=" in sent, "no session cookie after the upgrade: %r" % sent)
        probed = [r["host"] for r in server.find(path=HEALTH)[probes:]]
        check(entry is not None and probed == [unscramble(entry)], "probed %r, remembered %r" % (probed, entry))
        close(display, proc)

        # The administrator's file from before and a drop-in of their fleet
        # tool are both what the new version follows.
        dropin = os.path.join(root.path, "etc/vantor/vantor.ini.d/50-preset.ini")
        with open(dropin, "w", encoding="utf-8") as f:
            f.write("[Servers]\nRememberedHost=%s\n" % hosts[2])
        os.chmod(dropin, 0o644)
        root.add_user("reporter", 1003)
        report = root.run("setpriv", "--reuid=1003", "--regid=1003", "--init-groups", "env", "-i", "HOME=/home/reporter",
                          "LANG=C.UTF-8", "http_proxy=" + server.proxy, "no_proxy=", "vantor", "--report",
                          check_rc=False).stdout
        health = [line.split()[1:3] for line in report.splitlines() if line.startswith("health")]
        check(health == [[hosts[2], "(administrator's"]] + [[h, "(candidate,"] for h in admin_hosts],
              "the new version's report:\n" + report)
        for name in ("/etc/vantor/vantor.ini (read)", "/etc/vantor/vantor.ini.d/50-preset.ini (read)"):
            check(name in report, "the report does not say %s:\n%s" % (name, report))

        # A release altered after signing is refused, and nothing comes of it.
        third = os.path.join(work, "release-n2")
        _, newer = next_version(os.path.join(second, os.listdir(second)[0]), third)
        publish(third)
        release = os.path.join(repo, "dists", suite, "InRelease")
        with open(release) as f:
            text = f.read()
        with open(release, "w") as f:
            f.write(text.replace("Label: Vantor", "Label: Vantar", 1))
        out = apt("update")
        check(refused(out), "a tampered repository was accepted: " + said(out))
        apt("upgrade", "-y")
        check(installed_version(root) == new, "after a tampered release: %s" % installed_version(root))

        # Another package than the client, in a file named as the client's,
        # is refused, and the repository stays as it was.
        foreign = foreign_package(os.path.join(work, "foreign"), tag)
        before = tree(repo)
        out = publish(os.path.dirname(foreign), ok=False)
        check(out.returncode != 0 and FOREIGN in out.stderr and tree(repo) == before,
              "a stranger's package was published: " + out.stderr[-2000:])

        # The next key: published beside the one the desks have, they get it
        # with their updates; then the releases are signed with it alone.
        keyring = installed_version(root, KEYRING)
        key_b = new_key("next@vantor-freight.example")
        env.update(VANTOR_ARCHIVE_KEYS=key + " " + key_b)
        newer = released(third, "release-n3")
        timed("publish", lambda: publish(os.path.join(work, "release-n3")))
        upgraded_to(newer)
        check(installed_version(root, KEYRING) != keyring, "the keyring package stayed %s" % keyring)
        env.update(VANTOR_SIGNING_KEY=key_b)
        newer = released(os.path.join(work, "release-n3"), "release-n4")
        timed("publish", lambda: publish(os.path.join(work, "release-n4")))
        upgraded_to(newer)

        # A desk that never got the next key: purged, the keyring package
        # leaves nothing; the first one back, it refuses the releases; the
        # newest, installed by hand, brings it back.
        out = root.run("dpkg", "--purge", KEYRING, check_rc=False)
        left = [f for f in KEYRING_FILES if os.path.lexists(os.path.join(root.path, f))]
        check(out.returncode == 0 and not left, "purge left %r: %s" % (left, said(out)))
        shutil.copy(os.path.join(repo, "pool", suite, "%s_%s_all.deb" % (KEYRING, keyring)),
                    os.path.join(root.path, "tmp/keyring.deb"))
        out = root.run("dpkg", "-i", "/tmp/keyring.deb", check_rc=False)
        check(out.returncode == 0, "the first keyring package: " + said(out))
        out = apt("update")
        check(refused(out), "a release signed by a key the desk lacks was accepted: " + said(out))
        shutil.copy(os.path.join(repo, suite, KEYRING + ".deb"), os.path.join(root.path, "tmp/keyring.deb"))
        out = apt("install", "-y", "/tmp/keyring.deb")
        check(out.returncode == 0, "the newest keyring package by hand: " + said(out))

        # A signer that fails leaves the releases the desks have, byte for byte.
        failing = os.path.join(work, "bin")
        os.makedirs(failing)
        with open(os.path.join(failing, "gpg"), "w") as f:
            f.write('#!/bin/sh\ncase " $* " in *" --clearsign "*|*" --detach-sign "*) exit 2 ;; esac\n'
                    'exec /usr/bin/gpg "$@"\n')
        os.chmod(os.path.join(failing, "gpg"), 0o755)
        before = tree(os.path.join(repo, "dists"))
        released(os.path.join(work, "release-n4"), "release-n5")
        out = publish(os.path.join(work, "release-n5"), ok=False, PATH=failing + ":" + os.environ["PATH"])
        check(out.returncode != 0 and tree(os.path.join(repo, "dists")) == before,
              "a failed signature changed the releases: " + out.stderr[-2000:])
        out = apt("update")
        check(out.returncode == 0, "apt-get update after a failed publish: " + said(out))
        # Nor does a signing key that has expired sign anything.
        before = tree(repo)
        expired = new_key("old@vantor-freight.example", "--faked-system-time", "20200101T000000!")
        out = publish(os.path.join(work, "release-n5"), ok=False, VANTOR_SIGNING_KEY=expired,
                      VANTOR_ARCHIVE_KEYS=expired)
        check(out.returncode != 0 and "expired" in out.stderr and tree(repo) == before,
              "an expired key signed: " + out.stderr[-2000:])

        # A stranger's package put into the repository by hand and signed
        # with the key is never installed: the pin lets only the client and
        # its keyring come from there.
        arch = dpkg_field(deb, "Architecture")
        shutil.copy(foreign, os.path.join(repo, "pool", suite, "%s_99+%s_all.deb" % (FOREIGN, tag)))
        dist = os.path.join("dists", suite)
        with open(os.path.join(repo, dist, "main/binary-%s/Packages" % arch), "w") as f:
            subprocess.run(["apt-ftparchive", "--arch", arch, "packages", "pool/" + suite], cwd=repo, check=True,
                           stdout=f)
        for name in ("main/binary-%s/Packages.gz" % arch, "InRelease", "Release.gpg", "Release"):
            os.remove(os.path.join(repo, dist, name))
        fields = {"Origin": "Vantor", "Label": "Vantor", "Suite": suite, "Codename": suite, "Components": "main",
                  "Architectures": arch}
        options = [o for name, value in fields.items()
                   for o in ("-o", "APT::FTPArchive::Release::%s=%s" % (name, value))]
        with open(os.path.join(work, "Release"), "w") as f:
            subprocess.run(["apt-ftparchive"] + options + ["release", dist], cwd=repo, check=True, stdout=f)
        shutil.move(os.path.join(work, "Release"), os.path.join(repo, dist, "Release"))
        subprocess.run(["gpg", "--batch", "--yes", "--local-user", key_b, "--clearsign", "-o",
                        os.path.join(repo, dist, "InRelease"), os.path.join(repo, dist, "Release")], env=env,
                       check=True, capture_output=True)
        before = installed_version(root, FOREIGN)
        out = apt("update")
        check(out.returncode == 0, "apt-get update: " + said(out))
        policy = root.run("apt-cache", "policy", FOREIGN).stdout
        check("99+" + tag in policy, "apt did not see the stranger's package: " + policy)
        for args in (("upgrade", "-y"), ("install", "-y", FOREIGN)):
            out = apt(*args)
            check(out.returncode == 0 and installed_version(root, FOREIGN) == before,
                  "apt-get %s took the stranger's package: %s" % (args[0], said(out)))
        # And the next publish says what does not belong.
        out = publish(os.path.join(work, "release-n5"), ok=False)
        check(out.returncode != 0 and FOREIGN in out.stderr, "publish kept a stranger's package: " + out.stderr)
        print("repository round trip on %s: publish %.1f s, update %.1f s, install %.1f s, upgrade %.1f s" % (
            suite, times["publish"], times["update"], times["install"], times["upgrade"]), flush=True)
    finally:
        httpd.shutdown()
        # gpg started an agent for the test's key; it would outlive the test
        # (and keep a release stage's mounts alive).
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, capture_output=True)
        for name in KEYRING_FILES + ("etc/apt/keyrings/vantor.gpg",):
            if os.path.exists(os.path.join(root.path, name)):
                os.remove(os.path.join(root.path, name))


def dpkg_field(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], check=True, capture_output=True, text=True).stdout.strip()


def main():
    deb, build_dir = sys.argv[1], sys.argv[2]
    suite = sys.argv[3] if len(sys.argv) > 3 else host_suite()
    if os.geteuid() != 0:
        print("SKIP the installed package is tried as root only (chroot, mounts)")
        return 0
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vantor-test")
    tarball = cached_root(suite, cache)
    hosts = read_hosts(build_dir)
    root = Root(tarball, os.path.join(cache, "archives-" + suite))
    display = Display()
    work = tempfile.mkdtemp(prefix="vantor-installed-")
    server = StandIn(work, [hosts[0], hosts[2]], start_script=ZOOM_SCRIPT)
    procs = []
    passed = False
    try:
        shutil.copy(deb, os.path.join(root.path, "tmp", "vantor.deb"))
        started = time.monotonic()
        root.run("apt-get", "update", "-qq")
        out = root.run("env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y", "-q",
                       "/tmp/vantor.deb", check_rc=False)
        check(out.returncode == 0, "apt-get install failed:\n" + out.stdout[-3000:] + out.stderr[-3000:])
        print("installed with its dependencies in %.0f s" % (time.monotonic() - started), flush=True)
        files = [f for f in root.run("dpkg", "-L", "vantor").stdout.split("\n") if f]
        # The administrator's files are theirs: the package ships no
        # configuration file an upgrade could ask about, only an example that
        # sets nothing and the empty drop-in folder.
        conffiles = root.run("dpkg-query", "-W", "-f=${Conffiles}", "vantor").stdout
        check(not conffiles.strip(), "conffiles: %r" % conffiles)
        check(os.listdir(os.path.join(root.path, "etc/vantor")) == ["vantor.ini.d"],
              "/etc/vantor holds %r" % os.listdir(os.path.join(root.path, "etc/vantor")))
        with open(os.path.join(root.path, EXAMPLE), encoding="utf-8") as f:
            set_keys = [l for l in f if "=" in l and not l.lstrip().startswith((";", "#"))]
        check(not set_keys, "the shipped example sets %r" % set_keys)
        # The engine's version, without a display; Debian 13's is the newer one.
        version = root.run("vantor", "--version", check_rc=False)
        engine = {"bookworm": "Chromium 102.", "trixie": "Chromium 122."}.get(suite, "Chromium ")
        check(version.returncode == 0 and version.stdout.startswith("vantor 1.") and engine in version.stdout,
              "vantor --version: %r" % (version,))
        print(version.stdout.strip().replace("\n", "; "), flush=True)
        before = usr_snapshot(root.path)
        user_home = root.add_user("worker", 1000)
        other_home = root.add_user("newcomer", 1001)

        # First start: the page loads, the renderer is sandboxed, and the host
        # found is remembered in the user's own file.
        procs.append(start(root, display, server, "1000", "/home/worker"))
        wait_for("the start page", lambda: server.beacons("loaded"), timeout=90)
        wait_for("a sandboxed renderer", lambda: 2 in seccomp_modes(procs[-1].pid), timeout=30)
        user_file = os.path.join(user_home, ".config", "vantor", "qzcfg.dat")
        entry = read_login_entry(user_file)
        check(entry is not None and unscramble(entry) in (hosts[0], hosts[2]), "the user's entry %r" % entry)
        close(display, procs[-1])
        check(usr_snapshot(root.path) == before, "something under /usr changed")

        # Second start: only the remembered host is probed.
        probes = len(server.find(path=HEALTH))
        procs.append(start(root, display, server, "1000", "/home/worker"))
        wait_for("the second start page", lambda: len(server.beacons("loaded")) >= 2, timeout=90)
        second = [r["host"] for r in server.find(path=HEALTH)[probes:]]
        check(second == [unscramble(entry)], "the second start probed %r" % second)
        close(display, procs[-1])

        # Root could write the installed folder, but the file there is the
        # administrator's preset: root's start keeps its file in root's home.
        procs.append(start(root, display, server, "0", "/root"))
        wait_for("root's start page", lambda: len(server.beacons("loaded")) >= 3, timeout=90)
        close(display, procs[-1])
        check(usr_snapshot(root.path) == before, "a start as root changed something under /usr")
        root_entry = read_login_entry(os.path.join(root.path, "root", ".config", "vantor", "qzcfg.dat"))
        check(root_entry is not None and unscramble(root_entry) in (hosts[0], hosts[2]),
              "root's own entry %r" % root_entry)

        # An administrator's file beside the program presets the host for a
        # user who has none.
        admin = os.path.join(root.path, "usr/lib/vantor/qzcfg.dat")
        with open(admin, "w") as f:
            f.write("[System]\r\nloginurl=%s\r\n" % scramble(hosts[2]))
        os.chmod(admin, 0o644)
        probes = len(server.find(path=HEALTH))
        procs.append(start(root, display, server, "1001", "/home/newcomer"))
        wait_for("the newcomer's start page", lambda: len(server.beacons("loaded")) >= 4, timeout=90)
        third = [r["host"] for r in server.find(path=HEALTH)[probes:]]
        check(third == [hosts[2]], "the newcomer's start probed %r" % third)
        close(display, procs[-1])
        check(not os.path.exists(os.path.join(other_home, ".config", "vantor", "qzcfg.dat")),
              "a preset host that answered was written again")
        os.remove(admin)

        # Purged: none of the package's files stay.
        out = root.run("env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "purge", "-y", "-q", "vantor",
                       check_rc=False)
        check(out.returncode == 0, "apt-get purge failed: " + out.stderr[-2000:])
        left = [f for f in files if os.path.lexists(os.path.join(root.path, f.lstrip("/")))
                and not os.path.isdir(os.path.join(root.path, f.lstrip("/")))]
        check(not left, "purge left %r" % left)

        # Updates through the operator's own repository.
        repository_round_trip(root, display, server, deb, suite, work, hosts)
        print("PASS the package installs, runs sandboxed for an ordinary user and purges cleanly on %s" % suite)
        passed = True
        return 0
    except AssertionError as e:
        try:
            display.screenshot(os.path.join(work, "failure.png"))
            print("screenshot at failure: " + os.path.join(work, "failure.png"))
        except Exception:  # noqa: BLE001 - the failure itself is what matters
            pass
        print("FAIL " + str(e))
        return 1
    finally:
        for p in procs:
            if p.poll() is None:
                subprocess.run(["pkill", "-KILL", "-s", str(p.pid)], capture_output=True)
                p.wait(10)
        server.close()
        display.close()
        root.close()
        # A failed run's folder keeps its logs and screenshot to look at.
        if passed:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
