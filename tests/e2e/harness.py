"""Runs the real client under Xvfb against the stand-in platform server.

Every test gets its own X display with a window manager, its own stand-in
server on 127.0.0.1, its own home folder and its own copy of the executable
(the client keeps qzcfg.dat beside its executable). Waits poll for conditions
with generous time-outs; nothing sleeps for a fixed time.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "scripts", "standin_server.py")
CAPTION_MARK = "客服电话："
HEALTH = "/80417fahuo/estar/client/checkwebx.htm"

# The clients run as an ordinary user, as on the desktops the program is made
# for: the engine's sandbox is then on, as it is for the people who use it.
# When the tests run as root, that user is nobody.
USER = 65534 if os.geteuid() == 0 else None
AS_USER = ("setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups") if USER else ()


def give_to_user(path):
    """Hands path and everything below it to the user the clients run as,
    as files the user made themselves would be."""
    if USER is None:
        return path
    os.lchown(path, USER, USER)
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            os.lchown(os.path.join(folder, name), USER, USER)
    return path


def user_folder(path):
    """A new folder of the user's own."""
    os.makedirs(path)
    return give_to_user(path)


def wait_for(what, condition, timeout=60.0, interval=0.1):
    """Polls condition() until it returns something truthy; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for: " + what)
        time.sleep(interval)


class Skip(Exception):
    """A test that cannot run here, and says why."""


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def read_deployment(build_dir, name):
    """A deployment variable (VANTOR_...) as the build was configured with it."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    raise RuntimeError("%s not in the build's cache" % name)


def read_hosts(build_dir):
    return read_deployment(build_dir, "VANTOR_HOSTS").strip().split(";")


def expected_caption(build_dir):
    return "%s(%s)      客服电话：%s" % tuple(
        read_deployment(build_dir, "VANTOR_SERVICE_" + part) for part in ("NAME", "URL", "PHONE"))


def private_bus(work):
    """A session bus of the test's own: (daemon, address). It starts no
    services of its own accord: every program on it is one the test started."""
    folder = user_folder(os.path.join(work, "bus"))
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as f:
        f.write("<busconfig><type>session</type><listen>unix:tmpdir=%s</listen><auth>EXTERNAL</auth>"
                "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
                "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>" % folder)
    # The bus, the services and the client are one user's session.
    daemon = subprocess.Popen(list(AS_USER) + ["dbus-daemon", "--config-file=" + config, "--nofork",
                                               "--print-address=1"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return daemon, daemon.stdout.readline().strip()


class Display:
    def __init__(self, width=1280, height=800, focus_new=True, monitors=()):
        """`monitors`: (x, y, width, height) of each monitor the screen is cut
        into, the first the primary; none: one monitor, the whole screen."""
        r, w = os.pipe()
        # Monitors are the server's state until it resets, which it does as
        # its last client goes: it must not before the window manager comes.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"]
            + (["-noreset"] if monitors else []),
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        for i, (x, y, mw, mh) in enumerate(monitors):
            # The display-layout extension's monitors, as a desk with two
            # screens side by side has them; the first holds the server's
            # one output, which makes it the primary.
            self.run(["xrandr", "--setmonitor", "monitor-%d" % i, "%d/%dx%d/%d+%d+%d" % (
                mw, mw * 254 // 960, mh, mh * 254 // 960, x, y), "screen" if i == 0 else "none"])
        if monitors:
            self.run(["xrandr", "--output", "screen", "--primary"])
        self.wm_config = None
        if not focus_new:
            # A manager that leaves new windows without the keyboard, as
            # GNOME's does for one the user did not just start.
            with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
                f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                        '<focus><focusNew>no</focusNew></focus></openbox_config>\n')
            self.wm_config = f.name
        # The window manager's messages are kept: once in twenty runs it was
        # not up after 30 s, and its own words are the clue to why.
        self.wm_log = tempfile.TemporaryFile()
        self.wm = self.start_wm()

        def wm_ready():
            if self.wm.poll() is not None:
                self.wm = self.start_wm()  # it ended at start: start it again
                return False
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        try:
            wait_for("the window manager", wm_ready, timeout=30)
            # The manager announces itself before it takes windows: one that
            # is mapped in between can stay unmapped for good. It is ready
            # once it has framed a window.
            self.wait_framed()
            # The first key sent to the display changes its keyboard mapping
            # (the test keyboard becomes the source), and the manager then
            # drops and takes again its key bindings: an Alt+F4 sent as the
            # first key could fall in between and reach the window instead.
            # One harmless key takes that change; the manager has dealt with
            # it once it has framed a window mapped after it.
            self.run(["xdotool", "key", "shift"])
            self.wait_framed()
        except AssertionError:
            self.wm_log.seek(0)
            print("window manager output:\n" + self.wm_log.read().decode("utf-8", "replace"))
            self.close()
            raise

    def wait_framed(self):
        probes = []

        def framed():
            # A window mapped while the manager was still starting can be
            # lost for good: a window not framed within 2 s is replaced.
            if not probes or probes[-1][0].poll() is not None or time.monotonic() - probes[-1][1] > 2:
                if probes:
                    probes[-1][0].kill()
                probes.append((subprocess.Popen(["xmessage", "-name", "wm-probe", "-timeout", "60", "probe"],
                                                env=self.env, stdout=self.wm_log, stderr=subprocess.STDOUT),
                               time.monotonic()))
            return any(self.frame_extents(w) for w in self.run(["xdotool", "search", "--classname", "wm-probe"],
                                                               check=False).split())
        try:
            wait_for("the window manager to frame a window", framed, timeout=30)
        finally:
            for probe, _ in probes:
                probe.kill()
                probe.wait(10)
            # Gone before the next probe or the client's window is looked for.
            wait_for("the probe window to go", lambda: not self.run(
                ["xdotool", "search", "--classname", "wm-probe"], check=False).split(), timeout=30)

    def start_wm(self):
        return subprocess.Popen(["openbox"] + (["--config-file", self.wm_config] if self.wm_config else []),
                                env=self.env, stdout=self.wm_log, stderr=subprocess.STDOUT)

    def run(self, args, check=True):
        p = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        if check and p.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, p.stderr))
        return p.stdout

    def windows(self, name):
        """Visible windows whose title contains name: {id: title}."""
        # A window destroyed while xdotool walks the tree ends xdotool with an
        # X error (Xlib's default handler exits) and an empty answer: ask again.
        for _ in range(20):
            p = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                               capture_output=True, text=True, timeout=30)
            if "X Error" not in p.stderr:
                break
        out = p.stdout
        result = {}
        for wid in out.split():
            title = self.run(["xdotool", "getwindowname", wid], check=False).rstrip("\n")
            result[wid] = title
        return result

    def viewable_windows(self):
        """Ids of every mapped top-level window (menus and pop-ups included)."""
        out = self.run(["xwininfo", "-root", "-children"], check=False)
        ids = []
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("0x"):
                wid = line.split()[0]
                info = self.run(["xwininfo", "-id", wid], check=False)
                if "Map State: IsViewable" in info:
                    ids.append(wid)
        return ids

    def geometry(self, wid):
        info = self.run(["xwininfo", "-id", wid])
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"]

    def pixel(self, x, y):
        """The colour on screen at (x, y), as (r, g, b)."""
        out = self.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                       check=False)
        match = re.search(r"\((\d+),(\d+),(\d+)", out.split("\n", 1)[-1])
        return tuple(int(v) for v in match.groups()) if match else None

    def run_length(self, x, y, colour, most=400):
        """How many pixels of `colour` lie in a row on screen from (x, y) to the right."""
        out = self.run(["import", "-window", "root", "-crop", "%dx1+%d+%d" % (most, x, y), "-depth", "8", "txt:-"],
                       check=False)
        found = {}
        for m in re.finditer(r"^(\d+),\d+: \((\d+),(\d+),(\d+)", out, re.M):
            found[int(m.group(1))] = tuple(int(v) for v in m.group(2, 3, 4))
        length = 0
        while found.get(length) == colour:
            length += 1
        return length

    def wait_shown(self, wid, dx, dy, colour, timeout=30):
        """Waits until the window shows `colour` at (dx, dy), as a user waits to
        see a page before clicking or typing: the engine drops input that
        arrives before a page's first frame is on screen, and onload can come
        before it. Returns the point on the screen."""
        def shown():
            x, y, _, _ = self.geometry(wid)
            return (x + dx, y + dy) if self.pixel(x + dx, y + dy) == colour else None
        return wait_for("colour %r at %d,%d in the window" % (colour, dx, dy), shown, timeout=timeout, interval=0.1)

    def click_shown(self, wid, dx, dy, colour, button=1):
        """Clicks at (dx, dy) in the window once the page shows `colour` there
        and the window has the keyboard (so it is in front, and nothing of
        another window lies over the point)."""
        self.wait_shown(wid, dx, dy, colour)
        self.click(wid, dx, dy, button)

    def click(self, wid, dx, dy, button=1):
        """Clicks at (dx, dy) in the window once it has the keyboard; False,
        clicking nothing, when the window is no longer shown."""
        if not self.focus(wid):
            return False
        x, y, _, _ = self.geometry(wid)
        self.run(["xdotool", "mousemove", str(x + dx), str(y + dy), "click", str(button)])
        return True

    def frame_extents(self, wid):
        out = self.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], check=False)
        if "=" not in out:
            return None
        return [int(v) for v in out.split("=")[1].split(",")]

    def frame_geometry(self, wid):
        """Where the window's frame is on the screen, (x, y, width, height);
        None until the window manager has framed the window."""
        ext = self.frame_extents(wid)
        if not ext:
            return None
        x, y, w, h = self.geometry(wid)
        left, right, top, bottom = ext
        return (x - left, y - top, w + left + right, h + top + bottom)

    def has_focus(self, wid):
        """Whether the X server says the window has the keyboard: the window
        manager made it the active window and the input focus is on it."""
        active = self.run(["xdotool", "getactivewindow"], check=False).strip()
        focus = self.run(["xdotool", "getwindowfocus"], check=False).strip()
        return active == str(wid) and focus == str(wid)

    def focus(self, wid):
        """Makes the window the one with the keyboard and waits until the X
        server says it is; False when the window is no longer shown."""
        # A window that was only just mapped may not be managed yet, and the
        # request to activate it is then lost: it is asked again.
        def focused():
            if "Map State: IsViewable" not in self.run(["xwininfo", "-id", str(wid)], check=False):
                return "gone"
            if self.has_focus(wid):
                return True
            self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
            return self.has_focus(wid)
        return wait_for("window %s to have the keyboard" % wid, focused, timeout=20, interval=0.2) is True

    def key(self, wid, *keys):
        """Sends keys to the window once it has the keyboard; False, sending
        nothing, when the window is no longer shown."""
        if not self.focus(wid):
            return False
        self.run(["xdotool", "key"] + list(keys))
        return True

    def type_text(self, wid, text, delay_ms=5):
        """Types text into the window once it has the keyboard."""
        if not self.focus(wid):
            return False
        self.run(["xdotool", "type", "--delay", str(delay_ms), text])
        return True

    def copied(self, wid, *keys, timeout=20):
        """What the window puts on the clipboard when sent `keys`, read once.
        The clipboard first holds a mark of the harness's own, so that an
        earlier copy (or a key that went nowhere) never passes for this one;
        the keys are sent again until the window has replaced the mark."""
        def attempt():
            mark = "vantor-harness-mark-%d" % time.monotonic_ns()
            # xclip serves the mark from the background until another
            # program takes the clipboard.
            subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=mark.encode(), env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            if not self.key(wid, *keys):
                return None

            def replaced():
                text = self.run(["xclip", "-o", "-selection", "clipboard"], check=False)
                return text if text != mark and text.strip() else None
            try:
                return wait_for("the clipboard to change", replaced, timeout=2, interval=0.1)
            except AssertionError:
                return None
        return wait_for("window %s's text on the clipboard" % wid, attempt, timeout=timeout, interval=0)

    def box_text(self, wid):
        """The text of a message box: Ctrl+C copies it, the clipboard tells it."""
        return self.copied(wid, "ctrl+c")

    def wait_box(self, caption="提示", timeout=60):
        """A visible window with exactly this caption."""
        def find():
            for wid, title in self.windows(caption).items():
                if title == caption:
                    return wid
            return None
        return wait_for("a box captioned %r" % caption, find, timeout)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])
        return path

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.wm_config:
            os.unlink(self.wm_config)


def admin_settings_wrapper(work, text):
    """Runs the client with /etc/vantor/vantor.ini holding `text`: /etc is
    overlaid in a mount namespace of the client's own, so the machine's /etc
    is never touched."""
    if os.geteuid() != 0:
        raise Skip("an administrator's file needs root for its mount namespace")
    upper, scratch = os.path.join(work, "etc-upper"), os.path.join(work, "etc-work")
    os.makedirs(os.path.join(upper, "vantor"))
    os.makedirs(scratch)
    with open(os.path.join(upper, "vantor", "vantor.ini"), "w", encoding="utf-8") as f:
        f.write(text)
    # Only a file no one but root may write is the administrator's.
    os.chmod(os.path.join(upper, "vantor", "vantor.ini"), 0o644)
    mount = "mount -t overlay overlay -o lowerdir=/etc,upperdir=%s,workdir=%s /etc && exec \"$@\"" % (upper, scratch)
    wrapper = ["unshare", "--mount", "--propagation", "private", "sh", "-c", mount, "sh"]
    if subprocess.run(wrapper + ["test", "-f", "/etc/vantor/vantor.ini"]).returncode != 0:
        raise Skip("no overlay mount here")
    return wrapper


def render_node_wrapper(work, node):
    """Runs the client with the machine's devices but its own /dev/dri: empty
    (no GPU) or, with `node`, holding a render node anyone may open (the
    null device under that name: Mesa finds no GPU behind it and draws
    OpenGL in software, as on a desk whose GPU it cannot use). /dev is a
    tmpfs of the client's mount namespace, with every other entry of the
    real one bound in."""
    if os.geteuid() != 0:
        raise Skip("a /dev of the client's own needs root for its mount namespace")
    real = os.path.join(work, "real-dev")
    os.makedirs(real)
    script = """set -e
mount --rbind /dev "$0"
mount -t tmpfs -o mode=755 dev /dev
for e in "$0"/* "$0"/.[!.]*; do
  n=${e##*/}
  if [ "$n" = dri ] || ! [ -e "$e" -o -L "$e" ]; then continue; fi
  if [ -L "$e" ]; then cp -a "$e" /dev/
  elif [ -d "$e" ]; then mkdir /dev/"$n"; mount --rbind "$e" /dev/"$n"
  else touch /dev/"$n"; mount --bind "$e" /dev/"$n"; fi
done
mkdir /dev/dri
%s
exec "$@"
""" % ("mknod -m 666 /dev/dri/renderD128 c 1 3" if node else "")
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, real]


class StandIn:
    def __init__(self, workdir, up, delay_ms=0, lifetime=600, start_script="", start_delay_ms=0, tls=False, down=(),
                 proxy_login=""):
        self.log = os.path.join(workdir, "requests-%d.log" % int(time.monotonic() * 1000))
        port_file = self.log + ".port"
        args = [sys.executable, SERVER, "--up", ",".join(up), "--lifetime", str(lifetime),
                "--log", self.log, "--port-file", port_file]
        if delay_ms:
            args += ["--delay-ms", str(delay_ms)]
        if down:
            args += ["--down", ",".join(down)]
        if start_delay_ms:
            args += ["--start-delay-ms", str(start_delay_ms)]
        if proxy_login:
            args += ["--proxy-login", proxy_login]
        if tls:
            # https through the proxy, with a certificate of the test's own
            # for the hosts that answer: no browser trusts it, so the client
            # shows such a page only where it forgives certificate errors.
            key, cert = self.log + ".key", self.log + ".crt"
            names = ",".join(("IP:" if re.match(r"^[0-9.]+$|:", h) else "DNS:") + h for h in up)
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=vantor test", "-keyout", key, "-out", cert,
                            "-addext", "subjectAltName=" + names], check=True, capture_output=True)
            args += ["--tls-cert", cert, "--tls-key", key]
        if start_script:
            script_file = self.log + ".js"
            with open(script_file, "w", encoding="utf-8") as f:
                f.write(start_script)
            args += ["--start-script", script_file]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the stand-in server", lambda: os.path.exists(port_file), timeout=30)
        with open(port_file) as f:
            self.port = int(f.read())
        self.proxy = "http://127.0.0.1:%d" % self.port

    @classmethod
    def reading(cls, log):
        """The log of a stand-in server started elsewhere (in a private network)."""
        server = cls.__new__(cls)
        server.log, server.proc, server.port, server.proxy = log, None, 80, None
        return server

    def requests(self):
        if not os.path.exists(self.log):
            return []
        # Only whole lines: the server may be in the middle of writing the
        # last one (a line that crosses its buffer's end is written in two).
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]

    def find(self, path=None, query_has=None, host=None):
        found = []
        for r in self.requests():
            if path is not None and r["path"] != path:
                continue
            if query_has is not None and query_has not in r["query"]:
                continue
            if host is not None and r["host"] != host:
                continue
            found.append(r)
        return found

    def switch(self, host, answers):
        """Makes `host` answer again, or drop every connection from now on."""
        url = "http://127.0.0.1:%d/80417fahuo/control?host=%s&up=%d" % (self.port, host, int(answers))
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(url, timeout=10) as r:
            r.read()

    def say(self, word):
        """Leaves a word for the pages, which fetch /80417fahuo/next for it."""
        url = "http://127.0.0.1:%d/80417fahuo/control?say=%s" % (self.port, urllib.parse.quote(word))
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(url, timeout=10) as r:
            r.read()

    def proxy_login(self, login):
        """The login the proxy wants from now on ("USER:PASSWORD")."""
        url = "http://127.0.0.1:%d/80417fahuo/control?login=%s" % (self.port, urllib.parse.quote(login))
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(url, timeout=10) as r:
            r.read()

    def release(self):
        """Lets the held downloads break off."""
        url = "http://127.0.0.1:%d/80417fahuo/control?release=1" % self.port
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(url, timeout=10) as r:
            r.read()

    def beacons(self, event):
        out = []
        for r in self.find(path="/80417fahuo/beacon", query_has="ev=" + event):
            q = dict(p.split("=", 1) if "=" in p else (p, "") for p in r["query"].split("&"))
            out.append(q)
        return out

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


class Client:
    """One installation of the client: an executable copy, its folder, a home."""

    def __init__(self, build_dir, workdir):
        self.dir = os.path.join(workdir, "install")
        os.makedirs(self.dir, exist_ok=True)
        self.exe = os.path.join(self.dir, "vantor")
        shutil.copy2(os.path.join(build_dir, "vantor"), self.exe)
        self.home = os.path.join(workdir, "home")
        os.makedirs(self.home, exist_ok=True)
        self.config = os.path.join(self.dir, "qzcfg.dat")
        self.proc = None

    def start(self, display, proxy, extra_env=None, wrapper=(), installed_by_root=False):
        """Starts the client as the user. Unless installed_by_root, the
        installation and the home are the user's own, with whatever the test
        put there (a copy in the user's folder, as the build tree is)."""
        if not installed_by_root:
            give_to_user(self.dir)
        give_to_user(self.home)
        env = dict(display.env, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   http_proxy=proxy or "", https_proxy=proxy or "", no_proxy="", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for k in ("HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY") + (() if proxy else ("http_proxy", "https_proxy")):
            env.pop(k, None)
        env.update(extra_env or {})
        self.output = open(os.path.join(self.dir, "output-%d.log" % int(time.monotonic() * 1000)), "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(list(wrapper) + list(AS_USER) + [self.exe], env=env, stdout=self.output,
                                     stderr=subprocess.STDOUT, start_new_session=True, cwd=self.dir)
        return self.proc

    def twin(self):
        """Another start of the same installation: same folder, same home."""
        other = Client.__new__(Client)
        other.__dict__.update(self.__dict__)
        other.proc = None
        return other

    def main_window(self, display, timeout=60):
        return wait_for("the main window", lambda: next(iter(display.windows(CAPTION_MARK)), None), timeout)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the client did not end within %.1f s" % timeout)

    def output_text(self):
        self.output.flush()
        with open(self.output.name, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)


# The page opens pop-ups of its own host one at a time from its script, the
# first when its function is called. Each pop-up shows a square of 100 CSS
# pixels in its top left corner, reports its devicePixelRatio as its first
# script runs, and asks the server for a word every 100 ms with the ratio it
# has then; when the word is "close" it opens the next and closes itself.
POPUP_CHAIN = """
var popupsOpened = 0, popupsWanted = 0;
var popupScript = "var i = /[?&]i=(\\\\d+)/.exec(location.search)[1];" +
  "report('popup-first', i + ' ' + devicePixelRatio);" +
  "document.body.insertAdjacentHTML('afterbegin', '<div style=\\"position:fixed;left:0;top:0;width:100px;" +
  "height:100px;background:#ff00ff\\"></div>');" +
  "(function poll() { fetch('/80417fahuo/next?i=' + i + '&ratio=' + devicePixelRatio, {cache: 'no-store'})" +
  ".then(function (r) { return r.text(); })" +
  ".then(function (w) { if (w === 'close') { var o = window.opener; window.close(); if (o) o.nextPopup(); }" +
  " else setTimeout(poll, 100); }, function () { setTimeout(poll, 100); }); })();";
function nextPopup() {
  if (popupsOpened >= popupsWanted) return;
  popupsOpened++;
  window.open('/80417fahuo/page?i=' + popupsOpened + '&title=zoomed-popup-' + popupsOpened +
              '&js=' + encodeURIComponent(popupScript), 'pop' + popupsOpened, 'width=500,height=400');
}
function openPopups(n) { popupsWanted = n; nextPopup(); }
"""


def popup_zoom(session, server, index, level, timeout=20):
    """Waits for pop-up `index` of POPUP_CHAIN to show `level`, both by the
    ratio it last told the server and by its square measured on screen, then
    has it close. Returns (the level its first script saw, the last it told,
    the square's size), whether or not it came to `level` in time."""
    def told():
        asked = server.find(path="/80417fahuo/next", query_has="i=%d&" % index)
        return float(asked[-1]["query"].split("ratio=")[1].split("&")[0]) if asked else None

    win = wait_for("pop-up %d" % index, lambda: next(iter(session.display.windows("zoomed-popup-%d" % index)), None),
                   timeout=timeout)
    seen = {}

    def shows_level():
        seen["ratio"] = told()
        x, y, _, _ = session.display.geometry(win)
        seen["square"] = session.display.run_length(x, y + 50, (255, 0, 255))
        return (seen["ratio"] is not None and abs(seen["ratio"] - level) < 0.01
                and abs(seen["square"] - round(100 * level)) <= 1)
    try:
        wait_for("pop-up %d at %s" % (index, level), shows_level, timeout=timeout, interval=0.2)
    except AssertionError:
        pass
    def first_seen():
        values = [urllib.parse.unquote(b["value"]).split() for b in server.beacons("popup-first")]
        return next((float(v[1]) for v in values if v[0] == str(index)), None)
    first = wait_for("pop-up %d's first report" % index, first_seen, timeout=timeout)
    server.say("close")
    wait_for("pop-up %d closed" % index, lambda: not session.display.windows("zoomed-popup-%d" % index), timeout=30)
    return first, seen.get("ratio"), seen.get("square")


def scramble(text, key=0x2E9D):
    k = key
    out = ""
    for ch in text:
        b = (ord(ch) ^ (k >> 8)) % 256
        k = (22719 - (b + k) * 12691) % 65536
        out += chr(65 + b // 26) + chr(65 + b % 26)
    return out


def unscramble(text, key=0x2E9D):
    k = key
    out = ""
    for i in range(0, len(text) - 1, 2):
        e = ((ord(text[i]) % 256) * 26 + (ord(text[i + 1]) % 256) - 1755) & 0xFFFF
        b = e % 256
        out += chr(b ^ (k >> 8))
        k = (22719 - (b + k) * 12691) % 65536
    return out


def read_login_entry(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip().lower().startswith("loginurl"):
                return line.split("=", 1)[1].strip()
    return None


class Session:
    """Context manager that owns a work folder, a display and cleans up."""

    def __init__(self, build_dir, name, screen=(1280, 800), **display_options):
        self.build_dir = build_dir
        self.work = tempfile.mkdtemp(prefix="vantor-e2e-%s-" % name)
        os.chmod(self.work, 0o755)  # the user may reach their folders inside
        # The user's runtime folder, as a login makes it: what the clients
        # and the programs beside them keep there stays in the test's folder.
        self.runtime = user_folder(os.path.join(self.work, "user-runtime"))
        os.chmod(self.runtime, 0o700)
        self.display = None
        self.new_display(*screen, **display_options)
        self.hosts = read_hosts(build_dir)
        self.servers = []
        self.clients = []

    def new_display(self, *args, **options):
        """An X server of the session's, in place of the one it had."""
        if self.display:
            self.display.close()
        self.display = Display(*args, **options)
        self.display.env["XDG_RUNTIME_DIR"] = self.runtime
        return self.display

    def server(self, up, **kw):
        """A stand-in server; `up` lists indexes into the built-in hosts or host names."""
        up = [self.hosts[h] if isinstance(h, int) else h for h in up]
        s = StandIn(self.work, up, **kw)
        self.servers.append(s)
        return s

    def launch(self, up, window=True, window_timeout=60, **server_kw):
        """A stand-in server, a client started against it and, unless window is
        False, its main window: (server, client, window id or None)."""
        server = self.server(up, **server_kw)
        client = self.client()
        client.start(self.display, server.proxy)
        win = client.main_window(self.display, window_timeout) if window else None
        return server, client, win

    def client(self):
        c = Client(self.build_dir, self.work)
        self.clients.append(c)
        return c

    def start_again(self, client, server, **kw):
        """Another start of the same installation (same folder, same home)."""
        other = client.twin()
        other.start(self.display, server.proxy, **kw)
        self.clients.append(other)
        return other

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            try:
                shot = self.display.screenshot(os.path.join(self.work, "failure.png"))
                print("screenshot at failure: " + shot)
            except Exception:
                pass
            try:
                # Which window had the keyboard, and what the manager said:
                # a key that never reached its window shows here.
                print("active window at failure: %s, focus: %s" % (
                    self.display.run(["xdotool", "getactivewindow"], check=False).strip(),
                    self.display.run(["xdotool", "getwindowfocus"], check=False).strip()))
                print("windows shown: %r" % {w: t for w, t in self.display.windows("").items() if t})
                # A client gone without a word: its code tells its own close
                # (0) from a signal (negative, or 128 and up through a wrapper).
                for c in self.clients:
                    if c.proc:
                        code = c.proc.poll()
                        print("client %d: %s" % (c.proc.pid, "running" if code is None else "ended with %d" % code))
                self.display.wm_log.seek(0)
                print("window manager output:\n" + self.display.wm_log.read().decode("utf-8", "replace"))
            except Exception:
                pass
            # What the client asked for shows how far it came.
            for server in self.servers:
                asked = ["%s %s?%s" % (r["host"], r["path"], r["query"][:80]) for r in server.requests()]
                print("the stand-in server's last requests (of %d):\n  %s" % (
                    len(asked), "\n  ".join(asked[-30:])))
        for c in self.clients:
            c.kill()
        for s in self.servers:
            s.close()
        if exc_type is not None:
            for c in self.clients:
                if c.proc:
                    print("client output:\n" + c.output_text())
        self.display.close()
        if exc_type is None and not os.environ.get("VANTOR_KEEP_E2E"):
            shutil.rmtree(self.work, ignore_errors=True)
        return False


def descendants(pid):
    """Every process below pid, by the parent links in /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def seccomp_modes(pid):
    modes = set()
    for p in descendants(pid):
        try:
            with open("/proc/%d/status" % p) as f:
                for line in f:
                    if line.startswith("Seccomp:"):
                        modes.add(int(line.split()[1]))
        except OSError:
            pass
    return modes


def main(test_functions):
    """Runs the given tests (callables taking build_dir) and prints a summary."""
    build_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    only = sys.argv[2:]
    passed = failed = skipped = 0
    for fn in test_functions:
        if only and fn.__name__ not in only:
            continue
        start = time.monotonic()
        try:
            fn(build_dir)
            passed += 1
            print("PASS %s (%.1f s)" % (fn.__name__, time.monotonic() - start), flush=True)
        except Skip as e:
            skipped += 1
            print("SKIP %s: %s" % (fn.__name__, e), flush=True)
        except Exception as e:  # noqa: BLE001 - report every failure and go on
            failed += 1
            print("FAIL %s: %s" % (fn.__name__, e), flush=True)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    sys.exit(1 if failed else 0)
