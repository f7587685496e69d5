#!/usr/bin/env python3
"""The client under GNOME's own compositor (mutter, headless, with a virtual
monitor, as on a desk without a GPU): natively on Wayland, as a GNOME Wayland
session starts it where Qt's Wayland plug-in is installed, and on X11 through
XWayland. What the client asks of the compositor is read from the Wayland
protocol as the client's library logs it (WAYLAND_DEBUG) and from the X
server."""
import glob
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

from harness import (AS_USER, CAPTION_MARK, Client, Display, StandIn, check, descendants, give_to_user, main, read_hosts,
                     user_folder, wait_for)

START = "/80417fahuo/index.html"
SCREEN = (1280, 800)
# The page tells when it gains and loses the focus (it learns that after the
# client does), brings up an alert when the test says so once the user has
# left it, and opens a pop-up when told.
PAGE_SCRIPT = """
(function watch(had) {
  var has = document.hasFocus();
  if (has !== had) report(has ? 'focused' : 'left', 1);
  setTimeout(function () { watch(has); }, 50);
})(false);
(function poll() {
  fetch('/80417fahuo/next', {cache: 'no-store'}).then(function (r) { return r.text(); }).then(function (w) {
    if (w === 'alert') {
      (function ask() {
        if (document.hasFocus()) { setTimeout(ask, 50); return; }
        report('asking', 'alert'); alert('运单已保存'); report('answered', 'alert');
      })();
      return;
    }
    if (w === 'popup') { window.open('/80417fahuo/page?title=popup-page', 'p', 'width=500,height=400'); }
    setTimeout(poll, 200);
  }, function () { setTimeout(poll, 500); });
})();
"""


MONITORS = """<monitors version="2"><configuration><logicalmonitor>
<x>0</x><y>0</y><scale>%d</scale><primary>yes</primary><monitor>
<monitorspec><connector>Meta-0</connector><vendor>MetaVendor</vendor><product>MetaVirtualMonitor</product>
<serial>0x00</serial></monitorspec><mode><width>%d</width><height>%d</height><rate>60.000</rate></mode>
</monitor></logicalmonitor></configuration></monitors>
"""


class Mutter:
    """GNOME's compositor as the user's session: headless, one virtual
    monitor, a Wayland socket of its own and, with x11, XWayland."""

    def __init__(self, work, x11=False, scale=1, debug=""):
        """`debug`: mutter's debug topics to log (e.g. "placement")."""
        if x11 and not os.path.isdir("/tmp/.X11-unix") and os.geteuid() == 0:
            # Where X servers keep their sockets, as the system makes it at
            # boot (a fresh /tmp has none, and XWayland as the user cannot).
            os.mkdir("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)
        self.run_dir = user_folder(os.path.join(work, "runtime"))
        os.chmod(self.run_dir, 0o700)
        home = user_folder(os.path.join(work, "session-home"))
        width, height = SCREEN[0] * scale, SCREEN[1] * scale
        if scale != 1:
            # The user's display settings, as GNOME's settings write them.
            monitors = os.path.join(user_folder(os.path.join(home, ".config")), "monitors.xml")
            with open(monitors, "w") as f:
                f.write(MONITORS % (scale, width, height))
            give_to_user(monitors)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, HOME=home, MUTTER_DEBUG=debug)
        for k in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(k, None)
        self.log = tempfile.TemporaryFile()
        self.x_before = set(os.listdir("/tmp/.X11-unix")) if os.path.isdir("/tmp/.X11-unix") else set()
        # The session's own bus, listening in the session's runtime folder
        # rather than in /tmp, where a killed bus would leave its socket.
        with open("/usr/share/dbus-1/session.conf") as f:
            bus_config = f.read().replace("<listen>unix:tmpdir=/tmp</listen>", "<listen>unix:dir=%s</listen>" % self.run_dir)
        bus_config = bus_config.replace("<includedir>session.d</includedir>",
                                        "<includedir>/usr/share/dbus-1/session.d</includedir>")
        with open(os.path.join(self.run_dir, "session-bus.conf"), "w") as f:
            f.write(bus_config)
        self.proc = subprocess.Popen(
            list(AS_USER) + ["dbus-run-session", "--config-file=" + os.path.join(self.run_dir, "session-bus.conf"), "--", "mutter", "--headless", "--wayland",
                             "--virtual-monitor", "%dx%d" % (width, height), "--wayland-display", "vantor-0"]
            + ([] if x11 else ["--no-x11"]),
            env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.env = dict(env, XDG_RUNTIME_DIR=self.run_dir, WAYLAND_DISPLAY="vantor-0",
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        try:
            wait_for("mutter's Wayland socket", lambda: self.alive() and os.path.exists(
                os.path.join(self.run_dir, "vantor-0")), timeout=60)
            if x11:
                # mutter says which display XWayland serves, and leaves its
                # key in the runtime folder.
                number = wait_for("XWayland's display", lambda: self.alive() and re.search(
                    r"Using public X11 display (:\d+)", self.output()), timeout=60).group(1)
                auth = wait_for("XWayland's key", lambda: next(iter(glob.glob(
                    os.path.join(self.run_dir, ".mutter-Xwaylandauth*"))), None), timeout=60)
                self.env.update(DISPLAY=number, XAUTHORITY=auth)
                wait_for("XWayland to answer", lambda: self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                           check=False).startswith("_NET_SUPPORTING_WM_CHECK(WINDOW)"),
                         timeout=60)
        except AssertionError:
            print("mutter output:\n" + self.output())
            self.close()
            raise

    def alive(self):
        if self.proc.poll() is not None:
            raise AssertionError("mutter ended (%s):\n%s" % (self.proc.returncode, self.output()))
        return True

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def x(self, args, check=True):
        p = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        if check and p.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, p.stderr))
        return p.stdout

    # What the tests ask of XWayland, as of the harness's X server.
    run = x
    geometry = Display.geometry
    frame_extents = Display.frame_extents
    frame_geometry = Display.frame_geometry

    def work_area(self):
        out = self.x(["xprop", "-root", "_NET_WORKAREA"], check=False)
        return tuple(int(v) for v in out.split("=")[1].split(",")[:4]) if "=" in out else None

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
        # XWayland ended with the session but may leave its displays'
        # sockets and locks in /tmp, where the system's own are.
        for name in set(os.listdir("/tmp/.X11-unix") if os.path.isdir("/tmp/.X11-unix") else ()) - self.x_before:
            for path in ("/tmp/.X11-unix/" + name, "/tmp/.%s-lock" % name):
                try:
                    os.unlink(path)
                except OSError:
                    pass


class Protocol:
    """The requests a client made and the events it got, as its Wayland
    library logs them: (direction, object, message, arguments)."""
    # libwayland 1.21 (Debian 12) writes "wl_surface@19"; 1.23 (Debian 13)
    # "{Default Queue} ... wl_surface#19".
    LINE = re.compile(r"^\[\s*[\d.]+\]\s+(?:\{[^}]*\}\s+)?(-> )?(\w+)@(\d+)\.(\w+)\((.*)\)$")

    def __init__(self, text):
        self.lines = []
        for line in text.splitlines():
            m = self.LINE.match(re.sub(r"\b(\w+)#(\d+)\b", r"\1@\2", line.strip()))
            if m:
                self.lines.append(("request" if m.group(1) else "event", "%s@%s" % (m.group(2), m.group(3)),
                                   m.group(4), m.group(5)))

    def index(self, direction, obj, message, args=None, after=-1):
        for i, (d, o, m, a) in enumerate(self.lines):
            if i > after and d == direction and o == obj and m == message and (args is None or args in a):
                return i
        return None

    def toplevels(self):
        """Each xdg_toplevel with its xdg_surface, its surface, its first
        title and the protocol lines it lives in, [start, end): the library
        gives a gone object's number to the next one made."""
        def made(name, at):
            return re.search(r"new id %s\b" % re.escape(name), at)
        found = []
        for i, (d, o, m, a) in enumerate(self.lines):
            if d == "request" and m == "get_toplevel":
                toplevel = re.search(r"xdg_toplevel@\d+", a).group(0)
                end = next((j for j in range(i + 1, len(self.lines))
                            if self.lines[j][0] == "request" and made(toplevel, self.lines[j][3])), len(self.lines))
                surface = next(re.search(r"wl_surface@\d+", a2).group(0) for d2, o2, m2, a2 in reversed(self.lines[:i])
                               if m2 == "get_xdg_surface" and made(o, a2))
                title = next((a2 for d2, o2, m2, a2 in self.lines[i:end] if o2 == toplevel and m2 == "set_title"), "")
                found.append(dict(toplevel=toplevel, xdg_surface=o, surface=surface, title=title.strip('"'),
                                  start=i, end=end))
        return found


def activations(client):
    """The arguments of each activation the client asked for."""
    return [a for d, o, m, a in Protocol(client.output_text()).lines
            if d == "request" and o.startswith("xdg_activation_v1@") and m == "activate"]


class GnomeSession:
    """A work folder, GNOME's compositor, a stand-in server with the page's
    script and an installation of the client; on failure it shows what the
    client asked of the compositor, what the page reported and what mutter
    said, and it always cleans up."""

    def __init__(self, build_dir, name, page_script, **mutter_options):
        self.build_dir, self.page_script, self.mutter_options = build_dir, page_script, mutter_options
        self.work = tempfile.mkdtemp(prefix="vantor-e2e-%s-" % name)
        os.chmod(self.work, 0o755)
        self.mutter = self.server = self.client = None
        self.others = []

    def __enter__(self):
        try:
            self.mutter = Mutter(self.work, **self.mutter_options)
            self.server = StandIn(self.work, [read_hosts(self.build_dir)[0]], start_script=self.page_script)
            self.client = Client(self.build_dir, self.work)
        except BaseException as e:
            self.__exit__(type(e), e, None)
            raise
        return self

    def other_program(self):
        """Another program's window on XWayland: (process, window id)."""
        other = subprocess.Popen(["xmessage", "-name", "other-program", "another program"], env=self.mutter.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.others.append(other)
        return other, wait_for("the other program's window", lambda: self.mutter.x(
            ["xdotool", "search", "--classname", "other-program"], check=False).split()[:1], timeout=30)[0]

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            if self.client and self.client.proc:
                print("the client's windows and activations:\n" + "\n".join(
                    "%s %s.%s(%s)" % l for l in Protocol(self.client.output_text()).lines
                    if l[2] in ("get_toplevel", "set_title", "set_parent", "configure", "activate", "commit",
                                "get_activation_token", "set_maximized", "unset_maximized")))
            if self.server:
                print("the page's reports: %r" % [r["query"][:30] for r in self.server.requests()
                                                  if r["path"] == "/80417fahuo/beacon"])
            if self.mutter:
                print("mutter output:\n" + self.mutter.output()[-3000:])
        for other in self.others:
            other.kill()
            other.wait(10)
        if self.client:
            self.client.kill()
        if self.server:
            self.server.close()
        if self.mutter:
            self.mutter.close()
        if exc_type is None:
            shutil.rmtree(self.work, ignore_errors=True)
        return False


def test_on_gnome_wayland_the_window_is_maximised_from_its_first_frame_and_boxes_and_second_starts_keep_to_it(
        build_dir):
    with GnomeSession(build_dir, "wayland", PAGE_SCRIPT, x11=True, debug="placement") as session:
        mutter, server, client = session.mutter, session.server, session.client
        client.start(mutter, server.proxy, extra_env=dict(WAYLAND_DEBUG="1", XDG_ACTIVATION_TOKEN="launch-1"))
        wait_for("the start page", lambda: server.find(path=START), timeout=90)

        def main_window():
            p = Protocol(client.output_text())
            return next((t for t in p.toplevels() if CAPTION_MARK in t["title"]), None)
        main = wait_for("the main window's toplevel", main_window, timeout=60)
        p = Protocol(client.output_text())
        top = main["toplevel"]
        check(p.index("request", top, "set_app_id", '"vantor"') is not None,
              "the main window names its desktop entry: %r" % [l for l in p.lines if l[1] == top][:8])
        # Maximised is asked for with the window's first state, before the
        # compositor configures it: its first configuration is the work area.
        first_configure = wait_for("the main window's first configuration",
                                   lambda: Protocol(client.output_text()).index("event", top, "configure"),
                                   timeout=30)
        p = Protocol(client.output_text())
        asked = p.index("request", top, "set_maximized")
        check(asked is not None and asked < first_configure,
              "set_maximized at line %s, first configure at %s" % (asked, first_configure))
        size = p.lines[first_configure][3]
        check(size.startswith("%d, %d," % SCREEN), "the first configuration is the work area: (%s)" % size)
        activated = wait_for("the launcher's token used", lambda: activations(client)[:1], timeout=30)[0]
        check(activated == '"launch-1", %s' % main["surface"],
              "the first window activated with the launcher's token: %r" % (activated,))

        # The user is in another program when the page brings up a box: the
        # box waits for them to come back (it would take their keys).
        other, other_id = session.other_program()
        # The page sees the user leave (after the client has seen it).
        user_switches_to(mutter, other_id)
        page_without_focus(server)
        server.say("alert")
        wait_for("the page asking", lambda: server.beacons("asking"), timeout=60)
        # It asks the compositor for the user's attention: a token of its own
        # (no input event's serial: the window takes no focus) for the window.
        asked = wait_for("the client asking for attention", lambda: [
            a for a in activations(client) if not a.startswith('"launch-')], timeout=30)[0]
        check(asked.endswith(", %s" % main["surface"]), "attention asked for: %r" % asked)

        # The user starts the client again from the launcher: the running
        # client activates its window with the launcher's token and leaves
        # it maximised. (The compositor honours only tokens it made, and
        # this one the test made: the window does not come forward.)
        second = client.twin()
        second.start(mutter, server.proxy, extra_env=dict(XDG_ACTIVATION_TOKEN="launch-2"))
        check(second.wait_exit(30) == 0, "the second start ended")
        activated = wait_for("the second start's token used", lambda: [
            a for a in activations(client) if a.startswith('"launch-2"')], timeout=30)[0]
        check(activated == '"launch-2", %s' % main["surface"], "activated with: %r" % (activated,))

        # The user closes the other program and is back in the client: only
        # now the box shows, the main window's child.
        before_return = len(Protocol(client.output_text()).lines)
        other.kill()
        other.wait(10)

        def box():
            return next((t for t in Protocol(client.output_text()).toplevels() if t["title"] == "提示"), None)
        b = wait_for("the alert's box", box, timeout=60)
        p = Protocol(client.output_text())
        check(p.index("request", b["toplevel"], "set_parent", top) is not None,
              "the box's parent: %r" % [l for l in p.lines if l[1] == b["toplevel"]][:8])
        # Told to the compositor as a dialog the window waits on, which GNOME
        # centres over it; to Qt it stays a box that blocks nothing.
        shell_surface = wait_for("the box's shell surface", lambda: next((
            re.search(r"gtk_surface1@\d+", a).group(0) for d, o, m, a in Protocol(client.output_text()).lines
            if d == "request" and m == "get_gtk_surface" and a.endswith(b["surface"])), None), timeout=30)
        wait_for("the box said to be a dialog", lambda: Protocol(client.output_text()).index(
            "request", shell_surface, "set_modal") is not None, timeout=30)
        # (mutter 48 names the window with its title, 43 does not)
        wait_for("mutter centring the box over its window", lambda: re.search(
            r"Centered window W\d+ (\(提示\) )?over transient parent", mutter.output()), timeout=30)
        box_made = b["start"]
        check(box_made >= before_return, "the box showed while the user was in another program")
        check(p.index("request", top, "unset_maximized") is None, "the window was un-maximised")
        check(len([r for r in server.requests() if r["path"] == START]) == 1, "the start page loaded once")

# A user's keys through mutter's remote-desktop API. Its session belongs to
# the D-Bus connection that made it, so a helper of the session's user (the
# bus lets no one else in) holds it and sends each key the test writes to it.
# Python with GObject's bindings: the system's, whichever Python runs the tests.
REMOTE_KEYS = r"""
import sys
from gi.repository import Gio, GLib
NAME = "org.gnome.Mutter.RemoteDesktop"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, iface, method, args=None, reply=None):
    return bus.call_sync(NAME, path, iface, method, args, reply and GLib.VariantType.new(reply),
                         Gio.DBusCallFlags.NONE, 5000, None)
session = call("/org/gnome/Mutter/RemoteDesktop", NAME, "CreateSession", reply="(o)").unpack()[0]
call(session, NAME + ".Session", "Start")
print("started", flush=True)
for line in sys.stdin:
    keysym, pressed = line.split()
    call(session, NAME + ".Session", "NotifyKeyboardKeysym", GLib.Variant("(ub)", (int(keysym, 0), pressed == "1")))
    print("sent", flush=True)
call(session, NAME + ".Session", "Stop")
"""
SUPER_L, DOWN = 0xFFEB, 0xFF54


class RemoteKeys:
    """Keys pressed as on the session's keyboard (mutter's key bindings see
    them). The seat has no keyboard until the first key: the focused window
    gets wl_keyboard.enter with it."""

    def __init__(self, mutter):
        def bus():
            for pid in descendants(mutter.proc.pid):
                try:
                    with open("/proc/%d/comm" % pid) as f:
                        if f.read().strip() != "mutter":
                            continue
                    with open("/proc/%d/environ" % pid, "rb") as f:
                        env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
                    return env[b"DBUS_SESSION_BUS_ADDRESS"].decode()
                except (OSError, KeyError):
                    pass
            return None
        address = wait_for("mutter's session bus", bus, timeout=30)
        self.proc = subprocess.Popen(list(AS_USER) + ["/usr/bin/python3", "-c", REMOTE_KEYS],
                                     env=dict(PATH="/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS=address),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        self.answer("started", 20)

    def answer(self, expected, timeout=10):
        ready = select.select([self.proc.stdout], [], [], timeout)[0]
        line = self.proc.stdout.readline() if ready else ""
        check(line.strip() == expected, "mutter's remote desktop: %r%s" % (
            line, "" if ready else " (no answer in %d s)" % timeout))

    def press(self, *keysyms):
        """Presses the keys in turn and lets them go the other way round."""
        for keysym, down in [(k, 1) for k in keysyms] + [(k, 0) for k in reversed(keysyms)]:
            self.proc.stdin.write("%#x %d\n" % (keysym, down))
            self.proc.stdin.flush()
            self.answer("sent")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.proc.stdin.close()
            self.proc.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait(10)
        return False


def window_geometries(p, top, after):
    """The window geometries the client set for the toplevel `top` (as
    Protocol.toplevels gives it) from its first configuration after protocol
    line `after` on: (that configuration's arguments, [(width, height), ...]);
    None before that configuration."""
    top = next(t for t in p.toplevels() if t["start"] == top["start"])  # as far as this log goes
    i = p.index("event", top["toplevel"], "configure", after=after)
    if i is None or i >= top["end"]:
        return None
    return p.lines[i][3], [tuple(int(v) for v in a.split(",")[2:4]) for d, o, m, a in p.lines[i:top["end"]]
                           if o == top["xdg_surface"] and m == "set_window_geometry"]


def test_on_gnome_wayland_the_user_un_maximising_the_window_gets_it_within_the_screen(build_dir):
    with GnomeSession(build_dir, "wayland-unmax", PAGE_SCRIPT) as session:
        mutter, server, client = session.mutter, session.server, session.client
        client.start(mutter, server.proxy, extra_env=dict(WAYLAND_DEBUG="1"))
        wait_for("the start page", lambda: server.beacons("loaded"), timeout=90)
        main = wait_for("the main window", lambda: next(
            (t for t in Protocol(client.output_text()).toplevels() if CAPTION_MARK in t["title"]), None), timeout=60)
        # The window is active (the page learns it after the client): the
        # compositor's configurations for its start are through.
        wait_for("the page focused", lambda: server.beacons("focused"), timeout=30)
        before = len(Protocol(client.output_text()).lines) - 1
        # The user un-maximises the window with GNOME's key for it. The
        # compositor leaves the size to the client (0, 0), which takes back
        # its first size: Qt's own frame must fit around it on the screen.
        with RemoteKeys(mutter) as keys:
            keys.press(SUPER_L, DOWN)
            configured, _ = wait_for("the un-maximised configuration",
                                     lambda: window_geometries(Protocol(client.output_text()), main, before), timeout=30)
            check(configured.startswith("0, 0,"), "un-maximised as (%s)" % configured)

            def within():
                sizes = window_geometries(Protocol(client.output_text()), main, before)[1]
                return sizes and sizes[-1][0] <= SCREEN[0] and sizes[-1][1] <= SCREEN[1]
            try:
                wait_for("the window within the screen", within, timeout=30)
            finally:
                print("window geometries after un-maximising: %r" % (
                    window_geometries(Protocol(client.output_text()), main, before)[1],))
        check(Protocol(client.output_text()).index("request", main["toplevel"], "unset_maximized") is None,
              "the client un-maximised itself")


def test_on_gnome_wayland_pop_ups_open_at_the_size_the_page_asks(build_dir):
    # (features, the content's size or None): a size; a size and a place
    # (the compositor places windows itself); none and more than the screen,
    # which mutter may maximise as it did every pop-up before.
    cases = [("width=500,height=400", (500, 400)), ("width=300,height=200,left=100,top=120", (300, 200)),
             ("", None), ("width=5000,height=5000", None)]
    script = "setTimeout(function () { %s }, 200);" % "".join(
        "window.open('/80417fahuo/popup.html?n=%d', 'p%d', '%s');" % (i, i, f) for i, (f, _) in enumerate(cases))
    with GnomeSession(build_dir, "wayland-popups", script) as session:
        mutter, server, client = session.mutter, session.server, session.client
        client.start(mutter, server.proxy, extra_env=dict(WAYLAND_DEBUG="1"))

        def popup_sizes():
            """Each pop-up's latest window geometry (its frame, Qt's own), in
            the order they were made."""
            p = Protocol(client.output_text())
            sizes = []
            for t in p.toplevels():
                lines = p.lines[t["start"]:t["end"]]
                if not any("运单详情" in a for d, o, m, a in lines if o == t["toplevel"] and m == "set_title"):
                    continue
                geometries = [tuple(int(v) for v in a.split(",")[2:4]) for d, o, m, a in lines
                              if o == t["xdg_surface"] and m == "set_window_geometry"]
                sizes.append(geometries[-1] if geometries else None)
            return sizes

        def as_asked():
            sizes = popup_sizes()
            if len(sizes) != len(cases) or None in sizes:
                return None
            # The asked sizes come with the same frame around them, a title
            # bar's and a border's worth.
            frames = {(w - c[0], h - c[1]) for (w, h), (_, c) in zip(sizes, cases) if c}
            return sizes if len(frames) == 1 and all(0 <= d < 60 for d in frames.pop()) else None
        try:
            sizes = wait_for("the pop-ups at the sizes asked", as_asked, timeout=90)
        finally:
            print("pop-ups' window geometries: %r" % (popup_sizes(),))
        for w, h in sizes:
            check(w <= SCREEN[0] and h <= SCREEN[1], "a pop-up of %dx%d on a %dx%d screen" % ((w, h) + SCREEN))


def test_on_gnome_wayland_at_twice_the_scale_the_window_covers_the_work_area_pages_are_sharp_and_pop_ups_named(build_dir):
    script = "report('ratio', devicePixelRatio);" + PAGE_SCRIPT
    with GnomeSession(build_dir, "wayland-scale", script, scale=2) as session:
        mutter, server, client = session.mutter, session.server, session.client
        client.start(mutter, server.proxy, extra_env=dict(WAYLAND_DEBUG="1"))
        ratio = wait_for("the page's pixel ratio", lambda: server.beacons("ratio"), timeout=90)[0]
        check(ratio.get("value") == "2", "the page draws at a ratio of %r" % ratio)
        p = Protocol(client.output_text())
        main = next((t for t in p.toplevels() if CAPTION_MARK in t["title"]), None)
        check(main is not None, "no main window")
        first_configure = p.index("event", main["toplevel"], "configure")
        check(first_configure is not None and p.lines[first_configure][3].startswith("%d, %d," % SCREEN),
              "the first configuration is not the work area: %r" % (first_configure and p.lines[first_configure],))
        # At the screen's scale: whole (Qt 6.4), or through the fractional
        # scale protocol where the compositor offers it (Qt 6.8: 2 is 240/120).
        check(p.index("request", main["surface"], "set_buffer_scale", "2") is not None
              or any(m == "preferred_scale" and a == "240" for d, o, m, a in p.lines),
              "the window's buffers are not at the screen's scale")

        # A pop-up is called after its opener until its page has a title,
        # never after the application ("提示", the boxes' caption).
        server.say("popup")

        def popup():
            p = Protocol(client.output_text())
            return next((t for t in p.toplevels()
                         if t["toplevel"] != main["toplevel"] and t["title"] != "Vantor" and t["surface"] != main["surface"]
                         and "popup-page" in [a.strip('"') for d, o, m, a in p.lines[t["start"]:t["end"]]
                                              if o == t["toplevel"] and m == "set_title"]), None)
        pop = wait_for("the pop-up with its page's title", popup, timeout=60)
        check(pop["title"] != "提示", "the pop-up's first title: %r" % pop["title"])

def x_active(mutter):
    """The X window the compositor says has the focus."""
    m = re.search(r"window id # (0x[0-9a-f]+)", mutter.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False))
    return int(m.group(1), 16) if m else None


def page_without_focus(server):
    """Waits until the page's last word about its focus is not that it has
    it: once it had it, the page learns of the user's leaving after the
    client does. (It may have lost it before: the compositor does not always
    leave a window the focus that the test's launcher token, not one it
    made, asked for. It may never have had it: under mutter 48's XWayland,
    or when the user left before the client had seen its window active.)"""
    def lost():
        events = [r["query"] for r in server.requests() if r["path"] == "/80417fahuo/beacon"
                  and ("ev=focused" in r["query"] or "ev=left" in r["query"])]
        return not events or "ev=left" in events[-1]
    wait_for("the page to lose the focus", lost, timeout=30)


def user_switches_to(mutter, window):
    """The user picks another program's window (as from the task switcher)."""
    def active():
        if x_active(mutter) == int(window):
            return True
        mutter.x(["xdotool", "windowactivate", window], check=False)
        return False
    wait_for("the other program active", active, timeout=30, interval=0.5)


def x_server_time():
    """The X server's clock (XWayland's: the monotonic clock in ms)."""
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000) & 0xFFFFFFFF


def test_on_gnome_xwayland_the_maximised_window_stays_so_and_a_second_start_takes_the_focus_back(build_dir):
    with GnomeSession(build_dir, "xwayland", PAGE_SCRIPT, x11=True) as session:
        mutter, server, client = session.mutter, session.server, session.client
        # Where Qt's Wayland plug-in is not installed: X11 through XWayland.
        client.start(mutter, server.proxy, extra_env=dict(QT_QPA_PLATFORM="xcb"))
        wait_for("the start page", lambda: server.find(path=START), timeout=90)
        # The client's own window (mutter 48's frames carry its title too).
        win = wait_for("the main window", lambda: mutter.x(
            ["xdotool", "search", "--all", "--pid", str(client.proc.pid), "--name", CAPTION_MARK],
            check=False).split()[:1], timeout=60)[0]

        def state():
            return mutter.x(["xprop", "-id", win, "_NET_WM_STATE"], check=False)

        def active():
            return x_active(mutter)
        # Over the work area: maximised by the window manager (mutter 43
        # maximises a window larger than most of it), or placed there (mutter
        # 48 draws X11 frames in a client of its own and reports no frame:
        # the window with its frame's invisible borders then holds the work
        # area).
        def placement():
            maximised = all(s in state() for s in ("_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT"))
            return maximised, mutter.frame_geometry(win) or mutter.geometry(win)

        def over_work_area(p):
            (x, y, w, h), (wx, wy, ww, wh) = p[1], mutter.work_area()
            return p[0] or (x <= wx and y <= wy and x + w >= wx + ww and y + h >= wy + wh)
        placed = wait_for("the window over the work area", lambda: over_work_area(placement()) and placement(),
                          timeout=30)
        wait_for("the window active", lambda: active() == int(win), timeout=30)

        # Another program takes the focus; the user starts the client again
        # from the launcher, which hands its startup id on.
        other, other_id = session.other_program()
        user_switches_to(mutter, other_id)
        page_without_focus(server)

        # A page's box meanwhile comes up without the keyboard: the other
        # program keeps it, and the client's window asks for attention.
        server.say("alert")
        box = wait_for("the alert's box", lambda: mutter.x(
            ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(client.proc.pid), "--name", "^提示$"],
            check=False).split(), timeout=60)[0]
        owner = mutter.x(["xprop", "-id", box, "WM_TRANSIENT_FOR"], check=False)
        check(owner.strip().endswith(hex(int(win))), "the box is not the main window's: %s" % owner.strip())
        seen = active()
        check(seen == int(other_id), "the box took the focus: active window %s" % seen)
        seen = state()
        check("_NET_WM_STATE_DEMANDS_ATTENTION" in seen, "no attention asked for: %s" % seen.strip())

        second = client.twin()
        second.start(mutter, server.proxy, extra_env=dict(
            QT_QPA_PLATFORM="xcb", DESKTOP_STARTUP_ID="launcher-4-desk-vantor-1_TIME%d" % x_server_time()))
        check(second.wait_exit(30) == 0, "the second start ended")
        wait_for("the client's window active again", lambda: active() == int(win), timeout=30)
        seen = placement()
        check(seen == placed, "the window was over the work area as %r, now %r" % (placed, seen))
        check(len([r for r in server.requests() if r["path"] == START]) == 1, "the start page loaded once")


def test_on_gnome_wayland_the_compositor_going_away_closes_as_the_user_does(build_dir):
    # The user logs out: the compositor ends under the client. The close keeps
    # the session cookie the server set a moment ago and the page's local
    # storage, and the exit code is 0.
    with GnomeSession(build_dir, "wayland-gone", PAGE_SCRIPT) as session:
        server, client = session.server, session.client
        client.start(session.mutter, server.proxy)
        wait_for("the start page", lambda: server.beacons("loaded"), timeout=90)
        os.killpg(session.mutter.proc.pid, signal.SIGKILL)
        session.mutter.proc.wait(10)
        code = client.wait_exit(15)
        check(code == 0, "exit code %r once the compositor went away: %r" % (code, client.output_text()[-2000:]))
        check(client.output_text() == "", "the client wrote output: %r" % client.output_text()[:500])
        again = os.path.join(session.work, "again")  # the user's next session
        os.makedirs(again)
        os.chmod(again, 0o755)
        session.mutter = Mutter(again)
        client.start(session.mutter, server.proxy)
        wait_for("the second start page", lambda: len(server.find(path=START)) >= 2, timeout=90)
        cookies = [v for k, v in server.find(path=START)[1]["headers"] if k.lower() == "cookie"]
        check(cookies and "vsession=" in cookies[0], "the session cookie was lost")
        visits = wait_for("the second onload", lambda: [b["visits"] for b in server.beacons("loaded")][1:])
        check(visits == ["2"], "local storage was lost: visits %r" % visits)


if __name__ == "__main__":
    main([test_on_gnome_wayland_the_window_is_maximised_from_its_first_frame_and_boxes_and_second_starts_keep_to_it,
          test_on_gnome_wayland_the_user_un_maximising_the_window_gets_it_within_the_screen,
          test_on_gnome_wayland_pop_ups_open_at_the_size_the_page_asks,
          test_on_gnome_wayland_at_twice_the_scale_the_window_covers_the_work_area_pages_are_sharp_and_pop_ups_named,
          test_on_gnome_xwayland_the_maximised_window_stays_so_and_a_second_start_takes_the_focus_back,
          test_on_gnome_wayland_the_compositor_going_away_closes_as_the_user_does])
