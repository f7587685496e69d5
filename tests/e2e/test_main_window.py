#!/usr/bin/env python3
"""The main window end to end: placement, caption, start page, pop-ups, close, cookies."""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.parse

from harness import (AS_USER, CAPTION_MARK, HEALTH, POPUP_CHAIN, Session, check, descendants, expected_caption, main, popup_zoom,
                     render_node_wrapper, wait_for, give_to_user, Skip, USER)

START = "/80417fahuo/index.html"


def colours_in(path):
    out = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, timeout=60)
    return int(out.stdout.strip() or 0)


def test_window_covers_work_area_and_shows_start_page(build_dir):
    with Session(build_dir, "window") as s:
        server, client, win = s.launch(up=[0])
        wait_for("the start page's onload", lambda: server.beacons("loaded"))
        # The page's title ("Vantor 工作台") never reaches the main window's caption.
        title = s.display.windows("客服电话")[win]
        check(title == expected_caption(build_dir), "caption was %r" % title)
        pages = server.find(path=START)
        check(pages and pages[0]["host"] == s.hosts[0], "start page came from %r" % pages)
        check(pages[0]["line"].startswith("GET http://%s%s " % (s.hosts[0], START)), pages[0]["line"])

        # Frame top-left at (0, 0), frame included the size of the work area.
        wait_for("the window to cover the work area", lambda: s.display.frame_geometry(win) == (0, 0, 1280, 800),
                 timeout=30)

        shot = s.display.screenshot(os.path.join(s.work, "main.png"))
        check(colours_in(shot) > 50, "the screenshot looks blank")


def frame_of(display, win):
    """The window manager's frame around the window; None until it has one."""
    out = display.run(["xwininfo", "-tree", "-id", win], check=False)
    match = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", out)
    return int(match.group(1), 16) if match and not match.group(2) else None


class Printed:
    """What a helper process prints, one JSON object a line, read as far as
    it has got without waiting for more."""

    def __init__(self, proc):
        self.fd, self.pending, self.lines, self.objects = proc.stdout.fileno(), b"", [], []
        os.set_blocking(self.fd, False)

    def read(self):
        try:
            while chunk := os.read(self.fd, 1 << 16):
                self.pending += chunk
        except BlockingIOError:
            pass
        *lines, self.pending = self.pending.split(b"\n")
        self.lines += lines
        self.objects += [json.loads(line) for line in lines if line.startswith(b"{")]
        return self.objects

    def said(self, line):
        self.read()
        return line in self.lines


def test_the_window_is_placed_once_on_the_work_area_beside_any_panel(build_dir):
    probe = os.path.join(build_dir, "tests", "vantor_x11_probe")
    # A panel at no edge, at the top, at the left: the frame covers the rest.
    for panel, work in ((None, (0, 0, 1280, 800)), (("top", 40), (0, 40, 1280, 760)),
                        (("left", 60), (60, 0, 1220, 800))):
        with Session(build_dir, "placed") as s:
            helpers = []
            try:
                if panel:
                    dock = subprocess.Popen([probe, "dock", panel[0], str(panel[1]), "--lifetime", "120"],
                                            env=s.display.env, stdout=subprocess.PIPE, text=True)
                    helpers.append(dock)
                    check(dock.stdout.readline().strip() == "ready", "the panel did not start")
                    wait_for("the work area beside the panel", lambda: "= %d, %d, %d, %d" % work in s.display.run(
                        ["xprop", "-root", "_NET_WORKAREA"], check=False))
                watch = subprocess.Popen([probe, "watch", "--lifetime", "120"], env=s.display.env,
                                         stdout=subprocess.PIPE)
                helpers.append(watch)
                printed = Printed(watch)
                wait_for("the watcher to start", lambda: printed.said(b"ready"), timeout=30)
                server, client, win = s.launch(up=[0])
                wait_for("the start page", lambda: server.beacons("loaded"))
                frame = wait_for("the window's frame", lambda: frame_of(s.display, win), timeout=30)
                # The watcher is a process of its own: on a busy machine it
                # reports the frame's map well after the page has loaded.
                wait_for("the watcher to see the frame mapped", lambda: any(
                    e["window"] == frame and e["event"] == "map" for e in printed.read()), timeout=30)
                events = printed.read()
                watch.kill()
                s.display.key(win, "alt+F4")
                check(client.wait_exit(10) == 0, "exit code")
                seen = [e for e in events if e["window"] == frame]
                first_map = next(i for i, e in enumerate(seen) if e["event"] == "map")
                shown = {(e["x"], e["y"], e["w"], e["h"]) for e in seen[first_map:]}
                check(shown == {work}, "with panel %r the frame was at %r" % (panel, shown))
            finally:
                for p in helpers:
                    p.kill()
                    p.wait(10)


BOX_SCRIPT = ("var box = document.createElement('div');"
              "box.style = 'position:fixed;left:0;top:0;width:200px;height:100px;background:#2080c0;z-index:9';"
              "document.body.appendChild(box);")


def test_on_a_high_dpi_screen_the_window_fits_and_pages_scale(build_dir):
    # The desktop's scale given to Qt directly, or as a desktop's scaling
    # setting does it, through the X resources' Xft.dpi.
    for scale, env, resources in ((1.5, {"QT_SCALE_FACTOR": "1.5"}, None), (2.0, {"QT_SCALE_FACTOR": "2"}, None),
                                  (1.5, {}, "Xft.dpi: 144\n")):
        with Session(build_dir, "high-dpi", screen=(2560, 1600)) as s:
            if resources:
                subprocess.run(["xrdb", "-merge"], input=resources, text=True, env=s.display.env, check=True)
            server = s.server([0], start_script=BOX_SCRIPT)
            client = s.client()
            client.start(s.display, server.proxy, extra_env=env)
            win = client.main_window(s.display)
            # Qt places windows in whole scaled pixels and the frame's sides
            # are odd screen pixels: an edge can be a pixel or two off.
            def placed():
                frame = s.display.frame_geometry(win)
                return frame and all(abs(a - b) <= 2 for a, b in zip(frame, (0, 0, 2560, 1600)))
            wait_for("the window on the work area", placed, timeout=30)
            # The 200 x 100 box covers exactly its scaled size on the screen.
            w, h = int(200 * scale), int(100 * scale)
            s.display.wait_shown(win, w - 2, h - 2, (32, 128, 192))
            x, y, _, _ = s.display.geometry(win)
            outside = [s.display.pixel(x + w + 2, y + h // 2), s.display.pixel(x + w // 2, y + h + 2)]
            check((32, 128, 192) not in outside, "at %s the box is larger than %dx%d: %r" % (scale, w, h, outside))
            s.display.screenshot(os.path.join(s.work, "high-dpi.png"))


# Mesa's OpenGL: its dispatch and its software rasteriser (libLLVM).
MESA = ("libGLX_mesa", "libEGL_mesa", "swrast_dri", "libgallium", "libLLVM")


def test_without_a_gpu_it_draws_in_software_without_opengl(build_dir):
    # (a render node the user may open, the user's variables, Mesa loaded, what the report says)
    cases = [(False, {}, False, "in software without OpenGL: no GPU render node"),
             (True, {}, True, "OpenGL on the GPU (/dev/dri/renderD128)"),
             (False, {"QT_XCB_GL_INTEGRATION": "xcb_glx"}, True, "as QT_XCB_GL_INTEGRATION chooses"),
             (False, {"LIBGL_ALWAYS_SOFTWARE": "1"}, True, "as LIBGL_ALWAYS_SOFTWARE chooses")]
    for node, env, opengl, said in cases:
        with Session(build_dir, "drawing") as s:
            server = s.server([0])
            client = s.client()
            wrapper = render_node_wrapper(s.work, node)
            client.start(s.display, server.proxy, extra_env=env, wrapper=wrapper)
            win = client.main_window(s.display)
            s.display.wait_shown(win, 10, 10, (0x1f, 0x5f, 0xa8))  # the start page is drawn
            loaded = set()
            for pid in [client.proc.pid] + descendants(client.proc.pid):
                try:
                    with open("/proc/%d/maps" % pid) as f:
                        maps = f.read()
                except OSError:
                    continue
                loaded |= {lib for lib in MESA if lib in maps}
            check(bool(loaded) == opengl, "node %s, %r: Mesa's %r loaded" % (node, env, sorted(loaded)))
            # Programs the client starts (the engine's, the user's browser)
            # do not inherit its choice.
            children = []
            for pid in descendants(client.proc.pid):
                try:
                    with open("/proc/%d/environ" % pid, "rb") as f:
                        children.append(f.read().split(b"\0"))
                except OSError:
                    pass
            check(children and not any(b"QT_XCB_GL_INTEGRATION=none" in e for e in children),
                  "the engine's processes were started with the client's choice")
            report = subprocess.run(wrapper + list(AS_USER) + [client.exe, "--report"], capture_output=True,
                                    text=True, timeout=120, env=dict(os.environ, HOME=client.home,
                                                                     http_proxy=server.proxy, **env))
            drawing = [l[16:] for l in report.stdout.splitlines() if l.startswith("drawing ")]
            check(drawing == [said], "node %s, %r: the report says %r" % (node, env, drawing))


# What a platform page draws: CSS transforms, shadows, gradients and a
# paused animation, a canvas chart, text, and a video the page records from a
# canvas of two colours (red left, blue right) and shows at 0.5 s.
DRAWN_PAGE = r"""
document.body.innerHTML = '<style>body{margin:0;background:#fff} #t{position:absolute;left:40px;top:40px;width:160px;height:100px;' +
 'background:linear-gradient(45deg,#1f5fa8,#f0a020);transform:rotate(15deg);border-radius:12px;box-shadow:4px 4px 8px #888}' +
 '@keyframes spin{from{transform:translateX(0) rotate(0)}to{transform:translateX(200px) rotate(360deg)}}' +
 '#a{position:absolute;left:260px;top:40px;width:80px;height:80px;background:#20a060;animation:spin 2s linear infinite;animation-delay:-0.7s;animation-play-state:paused}' +
 '#c{position:absolute;left:40px;top:220px} #v{position:absolute;left:400px;top:220px;width:320px;height:240px}' +
 '#x{position:absolute;left:40px;top:420px;font:20px sans-serif;opacity:0.8;transform:skewX(-10deg)}</style>' +
 '<div id=t></div><div id=a></div><canvas id=c width=300 height=180></canvas><video id=v muted></video><p id=x>运单 W0001 已发货</p>';
var g = document.getElementById('c').getContext('2d');
var bars = [40, 90, 60, 130, 100, 150];
g.fillStyle = '#f4f4f4'; g.fillRect(0, 0, 300, 180);
bars.forEach(function (h, i) { g.fillStyle = i % 2 ? '#1f5fa8' : '#f0a020'; g.fillRect(20 + i * 45, 170 - h, 30, h); });
g.strokeStyle = '#c02020'; g.lineWidth = 3; g.beginPath();
bars.forEach(function (h, i) { g.lineTo(35 + i * 45, 160 - h); }); g.stroke();
g.beginPath(); g.arc(250, 40, 25, 0, 2 * Math.PI); g.fillStyle = 'rgba(32,160,96,0.6)'; g.fill();
report('webgl', !!document.createElement('canvas').getContext('webgl') + ' ' + !!document.createElement('canvas').getContext('webgl2'));
var src = document.createElement('canvas'); src.width = 320; src.height = 240; var s = src.getContext('2d');
function paint() { s.fillStyle = '#e02020'; s.fillRect(0, 0, 160, 240); s.fillStyle = '#2040e0'; s.fillRect(160, 0, 160, 240); }
paint();
try {
  var rec = new MediaRecorder(src.captureStream(10), {mimeType: 'video/webm'}), chunks = [];
  rec.ondataavailable = function (e) { chunks.push(e.data); };
  rec.onstop = function () {
    var v = document.getElementById('v');
    v.onloadeddata = function () { v.currentTime = 0.5; };
    v.onseeked = function () { report('video', v.videoWidth + 'x' + v.videoHeight); };
    v.onerror = function () { report('video', 'error ' + (v.error && v.error.code)); };
    v.src = URL.createObjectURL(new Blob(chunks, {type: 'video/webm'}));
  };
  rec.start(); var t = setInterval(paint, 50);
  setTimeout(function () { clearInterval(t); rec.stop(); }, 1200);
} catch (e) { report('video', 'no recorder ' + e); }
"""


def test_pages_look_the_same_drawn_in_software_as_with_opengl(build_dir):
    with tempfile.TemporaryDirectory() as shots:
        for way, env in (("software", {}), ("OpenGL", {"QT_XCB_GL_INTEGRATION": "xcb_glx"})):
            with Session(build_dir, "drawn") as s:
                server = s.server([0], start_script=DRAWN_PAGE)
                client = s.client()
                client.start(s.display, server.proxy, extra_env=env)
                win = client.main_window(s.display)
                wait_for("the video at 0.5 s", lambda: server.beacons("video"), timeout=60)
                said = {ev: [urllib.parse.unquote(b["value"]) for b in server.beacons(ev)] for ev in ("video", "webgl")}
                # The engine offers no WebGL on a software rasteriser, either way.
                check(said == {"video": ["320x240"], "webgl": ["false false"]}, "%s: %r" % (way, said))
                x, y, _, _ = s.display.geometry(win)
                shot = os.path.join(shots, "%s.png" % way)

                def still():
                    # The same picture twice in a row: everything is drawn.
                    before = open(shot, "rb").read() if os.path.exists(shot) else None
                    s.display.run(["import", "-window", "root", "-crop", "800x500+%d+%d" % (x, y), shot])
                    return before == open(shot, "rb").read()
                wait_for("the page drawn", still, timeout=30, interval=0.3)
                video = [s.display.pixel(x + 480, y + 340), s.display.pixel(x + 640, y + 340)]
                check(all(abs(a - b) <= 12 for got, want in zip(video, ((0xe0, 0x20, 0x20), (0x20, 0x40, 0xe0)))
                          for a, b in zip(got, want)), "%s: the video shows %r" % (way, video))
        # Video frames reach the screen on different paths: their colours may
        # differ by a shade; nothing else may differ at all.
        difference = os.path.join(shots, "difference.png")
        compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", os.path.join(shots, "software.png"),
                                   os.path.join(shots, "OpenGL.png"), difference], capture_output=True, text=True)
        differing = compared.stderr.split()[0] if compared.stderr.split() else compared.stderr
        if differing != "0":
            kept = shutil.copytree(shots, tempfile.mkdtemp(prefix="vantor-e2e-drawn-"), dirs_exist_ok=True)
            raise AssertionError("%s pixels differ between software and OpenGL (pictures in %s)" % (differing, kept))


def test_popup_opens_and_closes_without_ending_the_program(build_dir):
    script = "setTimeout(function () { window.open('/80417fahuo/popup.html?autoclose', 'pop', 'width=500,height=400'); }, 200);"
    with Session(build_dir, "popup") as s:
        watch = subprocess.Popen([os.path.join(build_dir, "tests", "vantor_x11_probe"), "watch", "--lifetime", "120"],
                                 env=s.display.env, stdout=subprocess.PIPE)
        try:
            printed = Printed(watch)
            wait_for("the watcher to start", lambda: printed.said(b"ready"), timeout=30)
            server, client, _ = s.launch(up=[0, 1, 2], start_script=script)
            wait_for("the pop-up's page", lambda: server.beacons("popup-loaded"))
            # It closes itself with window.close(); its title was on its own window.
            wait_for("the pop-up window to go", lambda: not s.display.windows("运单详情"), timeout=30)
            check(client.proc.poll() is None, "the program ended with the pop-up")
            check(s.display.windows("客服电话"), "the main window went away")
            # The watcher, a process of its own, may be behind the display.
            def mapped():
                names = [e["name"] for e in printed.read() if e["event"] == "map"]
                main_window = next((i for i, n in enumerate(names) if CAPTION_MARK in n), len(names))
                return names if names[main_window + 1:] else None
            shown = wait_for("the watcher to see the pop-up mapped after the main window", mapped, timeout=30)
        finally:
            watch.kill()
        print("windows appeared as %r" % shown)
        # As it appeared, the pop-up was called after its opener's page, never
        # after the application. The watcher reads a window's name when it
        # gets to its map, and the pop-up may have been renamed by then: to
        # its page's address (the engine's name for a page without a title,
        # until it has one) or to its page's title.
        check(len(shown) >= 2 and (shown[-1] in ("Vantor 工作台", "运单详情")
                                   or shown[-1].endswith("/80417fahuo/popup.html?autoclose"))
              and "提示" not in shown, "windows appeared as %r" % shown)


def test_popups_open_at_the_size_and_place_the_page_asks_within_the_work_area(build_dir):
    # (features, content size, frame's top-left or None): the page's own
    # size; none (as before); more than the screen; a size and a place.
    cases = [("width=500,height=400", (500, 400), None), ("", (1024, 768), None),
             ("width=5000,height=5000", "work area", None), ("width=300,height=200,left=100,top=120", (300, 200), (100, 120))]
    script = "".join("window.open('/80417fahuo/popup.html?n=%d', 'p%d', '%s');" % (i, i, f)
                     for i, (f, _, _) in enumerate(cases))
    with Session(build_dir, "popup-sizes") as s:
        server, client, main_win = s.launch(up=[0], start_script="setTimeout(function () { %s }, 200);" % script)
        wins = wait_for("the four pop-ups framed", lambda: (lambda w: w if len(w) == 4 and all(
            s.display.frame_geometry(i) for i in w) else None)(list(s.display.windows("运单详情"))), timeout=60)
        area = [int(v) for v in s.display.run(["xprop", "-root", "_NET_WORKAREA"]).split("=")[1].split(",")[:4]]
        frames = {w: s.display.frame_geometry(w) for w in wins}
        sizes = {w: tuple(s.display.geometry(w)[2:]) for w in wins}
        ext = s.display.frame_extents(wins[0])
        room = (area[2] - ext[0] - ext[1], area[3] - ext[2] - ext[3])
        expected = sorted(room if size == "work area" else size for _, size, _ in cases)
        check(sorted(sizes.values()) == expected, "pop-up sizes %r, expected %r (work area %r)"
              % (sorted(sizes.values()), expected, area))
        for w, (x, y, fw, fh) in frames.items():
            check(x >= area[0] and y >= area[1] and x + fw <= area[0] + area[2] and y + fh <= area[1] + area[3],
                  "a pop-up's frame %r is off the work area %r" % ((x, y, fw, fh), area))
        placed = [frames[w][:2] for w in wins if sizes[w] == (300, 200)]
        check(placed == [(100, 120)], "the placed pop-up's frame is at %r" % placed)


def test_close_ends_with_exit_code_0_and_keeps_the_session_cookie(build_dir):
    with Session(build_dir, "close") as s:
        server, client, win = s.launch(up=[0])
        wait_for("the start page", lambda: server.beacons("loaded"))
        first = server.find(path=START)[0]
        check(not any(k.lower() == "cookie" for k, _ in first["headers"]), "a cookie before the first visit")

        started = time.monotonic()
        s.display.key(win, "alt+F4")
        code = client.wait_exit(10)
        took = time.monotonic() - started
        check(code == 0, "exit code %r" % code)
        # The exit watchdog fires after 1.5 s; a margin keeps a busy machine from failing this.
        check(took < 4.0, "closing took %.2f s" % took)
        print("closed in %.2f s" % took)

        client.start(s.display, server.proxy)
        client.main_window(s.display)
        wait_for("the second start page", lambda: len(server.find(path=START)) >= 2)
        second = server.find(path=START)[1]
        cookies = [v for k, v in second["headers"] if k.lower() == "cookie"]
        check(cookies and "vsession=" in cookies[0], "the session cookie was lost: %r" % second["headers"])
        visits = wait_for("the second onload", lambda: [b["visits"] for b in server.beacons("loaded")][1:])
        check(visits == ["2"], "local storage was lost: visits %r" % visits)


# The page opens a pop-up, then brings up an alert, when the test says so.
POPUP_THEN_ALERT = """
(function poll(opened) {
  fetch('/80417fahuo/next', {cache: 'no-store'}).then(function (r) { return r.text(); }).then(function (w) {
    if (w === 'popup' && !opened) { window.open('/80417fahuo/page?title=popup-page', 'p', 'width=500,height=400'); opened = true; }
    if (w === 'alert') { alert('运单已保存'); return; }
    setTimeout(function () { poll(opened); }, 200);
  }, function () { setTimeout(function () { poll(opened); }, 500); });
})(false);
"""


def test_the_window_opens_again_on_the_monitor_and_maximised_as_the_user_left_it(build_dir):
    left, right = (0, 0, 1280, 800), (1280, 0, 1280, 800)
    with Session(build_dir, "monitors", screen=(2560, 800), monitors=(left, right)) as s:
        server, client, win = s.launch(up=[0], start_script=POPUP_THEN_ALERT)
        wait_for("the start page", lambda: server.beacons("loaded"))

        def maximised(w):
            state = s.display.run(["xprop", "-id", w, "_NET_WM_STATE"], check=False)
            return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

        def double_click_title(w):
            # A user's double click on the caption, which openbox takes as
            # maximise or restore.
            check(s.display.focus(w), "the window has no keyboard")
            x, y, width, _ = s.display.frame_geometry(w)
            s.display.run(["xdotool", "mousemove", str(x + width // 2), str(y + 8),
                           "click", "--repeat", "2", "--delay", "80", "1"])

        def placed(w):
            return s.display.frame_geometry(w), maximised(w)

        # The first start: the primary monitor's work area.
        wait_for("the window on the primary monitor", lambda: placed(win) == (left, False), timeout=30)
        # The user takes it to the other monitor and maximises it there.
        s.display.run(["xdotool", "windowmove", win, "1400", "40"])
        wait_for("the window on the right monitor", lambda: s.display.frame_geometry(win)[0] >= 1280, timeout=30)
        double_click_title(win)
        wait_for("the window maximised", lambda: maximised(win), timeout=30)
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "the first run's exit code")

        # The next start opens it there, maximised; restored, it fills that
        # monitor's work area, frame included.
        client.start(s.display, server.proxy)
        win = client.main_window(s.display)
        seen = wait_for("the window maximised on the right monitor", lambda: (lambda p: p if p[1] else None)(
            placed(win)), timeout=30)
        check(seen[0] == right, "maximised at %r" % (seen[0],))
        double_click_title(win)
        wait_for("the window restored over the right monitor's work area", lambda: placed(win) == (right, False),
                 timeout=30)
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "the second run's exit code")

        # Left restored, it comes back restored, on the same monitor.
        client.start(s.display, server.proxy)
        win = client.main_window(s.display)
        wait_for("the window restored on the right monitor", lambda: placed(win) == (right, False), timeout=30)

        # Its pop-ups and boxes open on its monitor, not the pointer's.
        s.display.run(["xdotool", "mousemove", "300", "400"])
        wait_for("the third start page", lambda: len(server.beacons("loaded")) >= 3)
        server.say("popup")
        pop = wait_for("the pop-up", lambda: next(iter(s.display.windows("popup-page")), None), timeout=60)
        pop_frame = wait_for("the pop-up's frame", lambda: s.display.frame_geometry(pop), timeout=30)
        check(pop_frame[0] >= right[0] and pop_frame[0] + pop_frame[2] <= right[0] + right[2],
              "the pop-up at %r" % (pop_frame,))
        server.say("alert")
        box = s.display.wait_box()
        box_frame = wait_for("the box's frame", lambda: s.display.frame_geometry(box), timeout=30)
        check(box_frame[0] >= right[0] and box_frame[0] + box_frame[2] <= right[0] + right[2],
              "the box at %r" % (box_frame,))


def test_a_profile_from_an_older_version_moves_with_its_login_storage_and_zoom(build_dir):
    zoom = "report('zoom', devicePixelRatio); addEventListener('resize', function () { report('zoom', devicePixelRatio); });"
    with Session(build_dir, "move-profile") as s:
        server, client, win = s.launch(up=[0], start_script=zoom)
        wait_for("the start page", lambda: server.beacons("loaded"))
        s.display.key(win, "ctrl+plus")
        wait_for("zoom 1.1", lambda: any(abs(float(b["value"]) - 1.1) < 0.01 for b in server.beacons("zoom")))
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")

        # The folders as versions up to 1.0.0.1 left them: the profile in
        # "MyCache", the engine's own files under the box caption's name.
        data = os.path.join(client.home, "data")
        os.rename(os.path.join(data, "vantor", "profile"), os.path.join(data, "MyCache"))
        os.makedirs(os.path.join(data, "提示"))
        os.rename(os.path.join(data, "vantor", "QtWebEngine"), os.path.join(data, "提示", "QtWebEngine"))
        os.rmdir(os.path.join(data, "vantor"))
        shutil.rmtree(os.path.join(client.home, ".cache", "vantor"), ignore_errors=True)

        zooms = len(server.beacons("zoom"))
        client.start(s.display, server.proxy)
        client.main_window(s.display)
        wait_for("the second start page", lambda: len(server.find(path=START)) >= 2)
        cookies = [v for k, v in server.find(path=START)[1]["headers"] if k.lower() == "cookie"]
        check(cookies and "vsession=" in cookies[0], "the session cookie was lost in the move")
        visits = wait_for("the second onload", lambda: [b["visits"] for b in server.beacons("loaded")][1:])
        check(visits == ["2"], "local storage was lost in the move: visits %r" % visits)
        wait_for("the page at 110 % again",
                 lambda: any(abs(float(b["value"]) - 1.1) < 0.01 for b in server.beacons("zoom")[zooms:]))
        left = sorted(os.listdir(data))
        check(left == ["vantor"] and sorted(os.listdir(os.path.join(data, "vantor"))) == ["QtWebEngine", "profile"],
              "the data folder holds %r" % left)


def test_close_while_the_page_is_still_loading(build_dir):
    with Session(build_dir, "close-loading") as s:
        # The start page comes 5 s late: the window is up long before the page.
        server, client, win = s.launch(up=[0], start_delay_ms=5000)
        check(not server.beacons("loaded"), "the page had already loaded")
        started = time.monotonic()
        s.display.key(win, "alt+F4")
        code = client.wait_exit(10)
        check(code == 0, "exit code %r" % code)
        took = time.monotonic() - started
        check(took < 4.0, "closing during the load took %.2f s" % took)
        print("closed during the load in %.2f s" % took)


def test_a_termination_signal_or_the_display_going_away_closes_as_the_user_does(build_dir):
    # The session ends: a signal, or the display goes first (the user logs
    # out, here the X server is killed). Either way the close keeps the
    # session cookie the server set a moment ago and the page's local
    # storage, and the exit code is 0.
    def kill_display(s, client):
        s.display.xvfb.kill()
    ways = [("SIGTERM", lambda s, client: client.proc.terminate()), ("the display killed", kill_display)]
    for name, end in ways:
        with Session(build_dir, "end") as s:
            server, client, _ = s.launch(up=[0])
            wait_for("the start page", lambda: server.beacons("loaded"))
            end(s, client)
            check(client.wait_exit(15) == 0, "exit code after %s" % name)
            check(client.output_text() == "", "the client wrote output after %s: %r" % (name, client.output_text()[:500]))
            if s.display.xvfb.poll() is not None:
                s.new_display()
            client.start(s.display, server.proxy)
            client.main_window(s.display)
            wait_for("the second start page", lambda: len(server.find(path=START)) >= 2)
            cookies = [v for k, v in server.find(path=START)[1]["headers"] if k.lower() == "cookie"]
            check(cookies and "vsession=" in cookies[0], "after %s the session cookie was lost" % name)
            visits = wait_for("the second onload", lambda: [b["visits"] for b in server.beacons("loaded")][1:])
            check(visits == ["2"], "after %s local storage was lost: visits %r" % (name, visits))


def test_a_profile_that_cannot_be_written_is_said_and_still_runs_one_engine(build_dir):
    with Session(build_dir, "read-only-profile") as s:
        if USER is None:
            raise Skip("a folder is never read-only to root: the client must run as another user")
        server = s.server([0])
        first = s.client()
        profile = os.path.join(first.home, "data", "vantor", "profile")
        os.makedirs(profile)
        give_to_user(first.home)
        os.chmod(profile, 0o555)
        first.start(s.display, server.proxy)
        win = first.main_window(s.display)
        box = s.display.wait_box()
        text = s.display.box_text(box)
        check(profile in text and "无法写入" in text, "the box said %r" % text)
        s.display.key(box, "Return")
        wait_for("the start page", lambda: server.beacons("loaded"))
        # The next start finds the running one: no second engine.
        probes = len(server.find(path=HEALTH))
        again = s.start_again(first, server)
        check(again.wait_exit(10) == 0, "exit code of the second start")
        check(list(s.display.windows("客服电话")) == [win] and len(server.find(path=HEALTH)) == probes,
              "a second client ran beside the first")
        check(first.proc.poll() is None, "the first client ended")


def test_closing_one_instance_leaves_another_running(build_dir):
    with Session(build_dir, "two-instances") as s:
        server, first, win = s.launch(up=[0])
        wait_for("the first start page", lambda: server.beacons("loaded"))
        # The same installation started with another profile (another home).
        second = first.twin()
        second.home = os.path.join(s.work, "second-home")
        os.makedirs(second.home)
        second.start(s.display, server.proxy)
        s.clients.append(second)
        wait_for("the second window", lambda: len(s.display.windows("客服电话")) == 2)
        wait_for("the second start page", lambda: len(server.beacons("loaded")) >= 2)
        s.display.key(win, "alt+F4")
        check(first.wait_exit(10) == 0, "exit code of the first instance")
        check(second.proc.poll() is None, "the second instance ended with the first")
        check(len(s.display.windows("客服电话")) == 1, "the second window went away")


def test_a_second_start_shows_the_running_window_and_never_runs_beside_a_hung_one(build_dir):
    with Session(build_dir, "one-instance") as s:
        server, first, win = s.launch(up=[0])
        wait_for("the start page", lambda: server.beacons("loaded"))
        other = subprocess.Popen(["xmessage", "-title", "other-program", "another program"], env=s.display.env)
        try:
            other_win = wait_for("the other program", lambda: next(iter(s.display.windows("other-program")), None))
            s.display.key(other_win, "shift")  # the user is in another program
            s.display.run(["xdotool", "windowminimize", "--sync", win])

            # Started again by the same user, now on another desktop: the
            # running window comes back, to this desktop and to the front, and
            # the new start ends without an engine.
            s.display.run(["xdotool", "set_desktop", "1"])
            wait_for("the second desktop", lambda: s.display.run(["xdotool", "get_desktop"]).strip() == "1")
            probes = len(server.find(path=HEALTH))
            again = s.start_again(first, server)
            check(again.wait_exit(10) == 0, "exit code of the second start")
            print("second start ended after %.2f s" % (time.monotonic() - again.started))
            wait_for("the running window in front", lambda: s.display.run(
                ["xdotool", "getactivewindow"], check=False).strip() == win)
            shown = s.display.windows("客服电话")
            check(list(shown) == [win], "windows %r" % shown)
            desktops = (s.display.run(["xdotool", "get_desktop_for_window", win]).strip(),
                        s.display.run(["xdotool", "get_desktop"]).strip())
            check(desktops == ("1", "1"), "the window, and the user, are on desktops %r" % (desktops,))
            asked = len(server.find(path=HEALTH))
            check(asked == probes, "the second start asked a server (%d probes, %d before)" % (asked, probes))
        finally:
            other.kill()
            other.wait(10)

        # A running client that does not answer (stopped, hung) still holds
        # its profile: a new start tells the user and runs no engine beside it.
        os.kill(first.proc.pid, signal.SIGSTOP)
        try:
            probes = len(server.find(path=HEALTH))
            third = s.start_again(first, server)
            box = s.display.wait_box(timeout=30)
            text = s.display.box_text(box)
            check("没有响应" in text, "the box said %r" % text)
            shown = s.display.windows("客服电话")
            asked = len(server.find(path=HEALTH))
            check(list(shown) == [win] and asked == probes,
                  "a second client ran: windows %r, %d probes (%d before)" % (shown, asked, probes))
            s.display.key(box, "Return")
            check(third.wait_exit(10) == 0, "exit code of the start that was told")
        finally:
            os.kill(first.proc.pid, signal.SIGCONT)

        # Once the first has ended, the next start runs, and the one after
        # it finds that one: still one client on the profile.
        s.display.key(win, "alt+F4")
        check(first.wait_exit(10) == 0, "exit code of the first client")
        fourth = s.start_again(first, server)
        win = fourth.main_window(s.display)
        wait_for("the new start page", lambda: len(server.beacons("loaded")) >= 2)
        fifth = s.start_again(first, server)
        check(fifth.wait_exit(10) == 0, "exit code of the start after it")
        shown = s.display.windows("客服电话")
        check(list(shown) == [win] and fourth.proc.poll() is None, "windows %r" % shown)


# The page tells each change of its focus, and after half a second of its
# own time whether it has the keyboard.
FOCUS_SCRIPT = """
var ticks = 0;
(function watch(had) {
  var has = document.hasFocus();
  if (has !== had) report(has ? 'focused' : 'left', 1);
  if (++ticks === 10) report('watched', String(has));
  setTimeout(function () { watch(has); }, 50);
})(false);
"""


def test_a_window_that_appears_while_the_user_is_elsewhere_gives_the_page_the_keyboard_only_once_they_come(
        build_dir):
    with Session(build_dir, "focus-new", focus_new=False) as s:
        other = subprocess.Popen(["xmessage", "-title", "other-program", "another program"], env=s.display.env)
        try:
            other_win = wait_for("the other program", lambda: next(iter(s.display.windows("other-program")), None))
            check(s.display.focus(other_win), "the other program took the keyboard")
            server, client, win = s.launch(up=[0], start_script=FOCUS_SCRIPT)
            # The window shows behind the program the user is in: the page
            # is not told it has the keyboard, which goes on to that program.
            watched = wait_for("the page's look at its focus", lambda: server.beacons("watched"), timeout=60)
            active = s.display.run(["xdotool", "getactivewindow"], check=False).strip()
            focused = server.beacons("focused")
            check(watched[0].get("value") == "false" and not focused and active == other_win,
                  "the page said it had the keyboard (%r, %d times) while window %s was active (the other: %s)"
                  % (watched[0].get("value"), len(focused), active, other_win))
            # The user comes to the window: now the page has the keyboard.
            check(s.display.focus(win), "the window took the keyboard")
            wait_for("the page to have the keyboard", lambda: server.beacons("focused"), timeout=30)
        finally:
            other.kill()
            other.wait(10)


# Each report carries the page's visit and its own number: beacons go out on
# connections of their own and may reach the server out of order.
ZOOM_SCRIPT = POPUP_CHAIN + """
var reports = 0, told = null;
// A level that reaches the page before its first layout changes its ratio
// without a resize event: the ratio is looked at every 100 ms as well.
function reportZoom() {
  if (window.devicePixelRatio !== told)
    report('zoom', n + ' ' + ++reports + ' ' + (told = window.devicePixelRatio));
}
reportZoom();
window.addEventListener('resize', reportZoom);
setInterval(reportZoom, 100);
if (localStorage.getItem('zoom-test'))
  openPopups(3);
localStorage.setItem('zoom-test', '1');
"""


def test_page_zoom_goes_in_chromiums_steps_and_is_kept_for_the_host(build_dir):
    with Session(build_dir, "zoom") as s:
        server, client, win = s.launch(up=[0], start_script=ZOOM_SCRIPT)

        def reported(visit=None):
            values = [[float(x) for x in urllib.parse.unquote(b["value"]).split()] for b in server.beacons("zoom")]
            visit = visit or max((v[0] for v in values), default=0)
            return [level for _, _, level in sorted(v for v in values if v[0] == visit)]

        def zoom_becomes(level):
            try:
                wait_for("zoom %s" % level, lambda: reported() and abs(reported()[-1] - level) < 0.01)
            except AssertionError as e:
                raise AssertionError("%s; the page reported %r" % (e, reported()))
        zoom_becomes(1.0)
        s.display.key(win, "ctrl+plus")
        zoom_becomes(1.1)
        s.display.key(win, "ctrl+equal")
        zoom_becomes(1.25)
        # Ctrl+wheel goes in the same steps.
        check(s.display.focus(win), "the main window went away")
        x, y, _, _ = s.display.geometry(win)
        s.display.run(["xdotool", "mousemove", str(x + 600), str(y + 600), "keydown", "ctrl", "click", "5",
                       "keyup", "ctrl"])
        zoom_becomes(1.1)
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")

        # The next start shows the host's page at its level, without a key.
        # Usually the page's first script already sees it, but not always:
        # when the engine moves the page to a new frame host whose renderer
        # is still starting, it drops the level, and the client's setting it
        # again comes as the document commits.
        again = s.start_again(client, server)
        win = again.main_window(s.display)
        wait_for("the page", lambda: reported(visit=2))
        zoom_becomes(1.1)
        # Its pop-ups show the level too, by what each page says and by its
        # square measured on screen; their first script often sees 100 %.
        for i in (1, 2, 3):
            _, ratio, square = popup_zoom(s, server, i, 1.1)
            check(ratio is not None and abs(ratio - 1.1) < 0.01 and abs(square - 110) <= 1,
                  "pop-up %d showed %s, its 100 px square %s pixels" % (i, ratio, square))
        s.display.key(win, "ctrl+0")
        zoom_becomes(1.0)
        s.display.key(win, "ctrl+minus")
        zoom_becomes(0.9)


if __name__ == "__main__":
    main([
        test_window_covers_work_area_and_shows_start_page,
        test_the_window_is_placed_once_on_the_work_area_beside_any_panel,
        test_on_a_high_dpi_screen_the_window_fits_and_pages_scale,
        test_without_a_gpu_it_draws_in_software_without_opengl,
        test_pages_look_the_same_drawn_in_software_as_with_opengl,
        test_popup_opens_and_closes_without_ending_the_program,
        test_popups_open_at_the_size_and_place_the_page_asks_within_the_work_area,
        test_close_ends_with_exit_code_0_and_keeps_the_session_cookie,
        test_the_window_opens_again_on_the_monitor_and_maximised_as_the_user_left_it,
        test_a_profile_from_an_older_version_moves_with_its_login_storage_and_zoom,
        test_close_while_the_page_is_still_loading,
        test_a_termination_signal_or_the_display_going_away_closes_as_the_user_does,
        test_a_profile_that_cannot_be_written_is_said_and_still_runs_one_engine,
        test_closing_one_instance_leaves_another_running,
        test_a_second_start_shows_the_running_window_and_never_runs_beside_a_hung_one,
        test_a_window_that_appears_while_the_user_is_elsewhere_gives_the_page_the_keyboard_only_once_they_come,
        test_page_zoom_goes_in_chromiums_steps_and_is_kept_for_the_host,
    ])
