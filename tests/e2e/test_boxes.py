#!/usr/bin/env python3
"""A page's boxes and dialogs when their page goes away, and what a page's
notifications can do to the desktop and the client."""
import contextlib
import json
import os
import signal
import subprocess
import urllib.parse

from harness import AS_USER, Session, check, descendants, main, private_bus, read_hosts, wait_for
from test_browser import STOP_BOXES, renderer_pids


def read_hosts_domain(build_dir):
    """The registrable domain of the first built-in host: every name under it
    is the platform's, whose certificates the client forgives."""
    return ".".join(read_hosts(build_dir)[0].split(".")[-2:])

START = "/80417fahuo/index.html"
GREEN = (0, 204, 0)
# A page that needs a click for its dialog (a file chooser does) is one green
# button; the test clicks it once the page shows it.
CLICK_ME = ("var b = document.createElement('button');"
            "b.style.cssText = 'position:fixed;left:0;top:0;width:100%%;height:100%%;border:0;background:#00cc00';"
            "b.onclick = function () { %s }; document.body.appendChild(b);")
CHOOSER = ("var i = document.createElement('input'); i.type = 'file'; %s"
           "i.onchange = function () { report('chosen', i.files.length); }; i.click();")
SOON = "setTimeout(function () { %s }, 300);"

# Each kind of box a page brings up: its page's script, the title of the box,
# whether the user must click for it, and whether a timer of the page can
# close it while the box is up (not under an alert, whose page's scripts
# wait, nor under a save-as, while which the engine acts on nothing).
KINDS = {
    "alert": (SOON % "alert('运单已保存'); report('answered', 'alert');", "提示", False, False),
    "confirm": (SOON % "report('answered', confirm('确认发货吗？'));", "提示", False, False),
    "prompt": (SOON % "report('answered', prompt('请输入运单号', 'W1'));", "Javascript Prompt", False, False),
    "file": (CLICK_ME % (CHOOSER % ""), "选择文件", True, True),
    "files": (CLICK_ME % (CHOOSER % "i.multiple = true;"), "选择文件", True, True),
    "folder": (CLICK_ME % (CHOOSER % "i.webkitdirectory = true;"), "选择文件夹", True, True),
    "print": (SOON % "window.print(); report('answered', 'print');", "打印", False, True),
    "notify": (SOON % "Notification.requestPermission().then(function (p) { report('answered', p); });",
               "提示", False, True),
    "save": (SOON % "location.href = '/80417fahuo/download?name=case.bin&size=1000';", "保存文件", False, False),
}

# The main page opens each case's pop-up when the test says so (the stand-in
# server hands its words out one by one). Notifications are offered to
# secure sites only: that pop-up is the platform's https page.
MAIN_SCRIPT = """
var KINDS = %s;
function poll() {
  fetch('/80417fahuo/next', {cache: 'no-store'}).then(function (r) { return r.text(); }).then(function (word) {
    if (word) {
      var w = word.split(' '), kind = w[0], way = w[1], n = w[2];
      var js = KINDS[kind] + (way === 'script' ? "setTimeout(function () { window.close(); }, 2500);" : '');
      var base = kind === 'notify' ? 'https://' + location.host : '';
      window.open(base + '/80417fahuo/page?title=case-' + n + '&js=' + encodeURIComponent(js), 'case' + n,
                  'width=500,height=400');
    }
    setTimeout(poll, 200);
  }, function () { setTimeout(poll, 500); });
}
poll();
""" % json.dumps({k: v[0] for k, v in KINDS.items()})

WAYS = ("wm", "script", "crash")


def dialog_of(display, title, avoid=()):
    """The case's box or dialog: a window titled exactly `title` (or starting
    with it, for the prompt) that is not one of `avoid`."""
    for wid, t in display.windows(title).items():
        if wid not in avoid and (t == title or t.startswith(title + " - ")):
            return wid
    return None


def clear_up(s, n):
    """Answers whatever the case left on the screen (its box, a crash notice,
    a box its reloaded page raised again) and closes its pop-up, as a user
    would: Escape for a box or dialog, Alt+F4 for the pop-up."""
    titles = ("提示", "Javascript Prompt", "选择文件", "选择文件夹", "打印", "保存文件")

    def clear():
        left = [(wid, t) for title in titles for wid, t in s.display.windows(title).items()
                if t == title or t.startswith(title + " - ")]
        popups = list(s.display.windows("case-%d" % n))
        for wid, _ in left:
            s.display.key(wid, "Escape")
        if not left:
            for wid in popups:
                s.display.key(wid, "alt+F4")
        return not left and not popups
    wait_for("case %d's windows to go" % n, clear, timeout=90, interval=0.5)


def main_page_loads(s, client, server, win):
    """The client is alive and its main window loads a page: F5 there brings
    the start page again."""
    check(client.proc.poll() is None, "the client ended (code %r)" % client.proc.poll())
    before = len(server.beacons("loaded"))

    def loaded():
        if len(server.beacons("loaded")) > before:
            return True
        s.display.key(win, "F5")
        return False
    wait_for("the main window to load a page", loaded, timeout=60, interval=3)


@contextlib.contextmanager
def notifying_client(build_dir, name, script):
    """A session whose client runs on a private session bus with the test's
    notification service on it, against a stand-in server for the platform's
    first host and the loopback address: (session, server, client, main
    window, the service's log, the bus address)."""
    with Session(build_dir, name) as s:
        bus, address = private_bus(s.work)
        log = os.path.join(s.work, "bus", "notifications.log")
        service = subprocess.Popen(
            list(AS_USER) + [os.path.join(build_dir, "tests", "vantor_notification_service"), "--log", log,
                             "--lifetime", "600"],
            env=dict(s.display.env, DBUS_SESSION_BUS_ADDRESS=address), stdout=subprocess.PIPE, text=True)
        try:
            check(service.stdout.readline().strip() == "ready", "the notification service did not start")
            server = s.server([0], start_script=script, tls=True)
            client = s.client()
            client.start(s.display, server.proxy, extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
            yield s, server, client, client.main_window(s.display), log, address
        finally:
            for p in (service, bus):
                if p.poll() is None:
                    p.kill()
                    p.wait(10)


def test_every_box_survives_its_page_going_away_every_way(build_dir):
    with notifying_client(build_dir, "boxes", MAIN_SCRIPT) as (s, server, client, win, _, address):
        wait_for("the start page", lambda: server.beacons("loaded"))
        results = []
        n = 0
        for way in WAYS:
            for kind, (_, title, click, runs) in KINDS.items():
                if way == "script" and not runs:
                    continue  # its page's scripts wait for the box
                n += 1
                there = set(s.display.windows(title))
                server.say("%s %s %d" % (kind, way, n))
                popup = wait_for("case %d's pop-up" % n,
                                 lambda: next(iter(s.display.windows("case-%d" % n)), None))
                if click:
                    s.display.click_shown(popup, 100, 100, GREEN)
                box = wait_for("case %d's %s" % (n, title), lambda: dialog_of(s.display, title, there))
                if kind == "notify":
                    # The question holds up no page: the main page goes on asking for words.
                    asked = len(server.find(path="/80417fahuo/next"))
                    wait_for("the main page while the question is up",
                             lambda: len(server.find(path="/80417fahuo/next")) > asked + 2, timeout=30)
                if way == "wm":
                    s.display.key(popup, "alt+F4")
                elif way == "crash":
                    for pid in renderer_pids(client.proc.pid):
                        os.kill(pid, signal.SIGKILL)
                if way in ("wm", "script"):
                    wait_for("case %d's pop-up to close" % n,
                             lambda: popup not in s.display.windows("case-%d" % n), timeout=30)
                # The box may still be up: it is answered, and its answer goes nowhere.
                if dialog_of(s.display, title, there) == box:
                    s.display.key(box, "Return" if kind in ("alert", "confirm", "notify") else "Escape")
                clear_up(s, n)
                main_page_loads(s, client, server, win)
                results.append("%s/%s" % (kind, way))
        print("every case came through: %s" % " ".join(results))

        # The main window's close with a pop-up's file chooser up.
        n += 1
        server.say("file wm %d" % n)
        popup = wait_for("the last pop-up", lambda: next(iter(s.display.windows("case-%d" % n)), None))
        s.display.click_shown(popup, 100, 100, GREEN)
        wait_for("its file chooser", lambda: dialog_of(s.display, "选择文件"))
        s.display.key(win, "alt+F4")
        check(client.wait_exit(15) == 0, "exit code after closing the main window under a file chooser")

        # A termination signal with a pop-up's alert up.
        again = s.start_again(client, server, extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
        win = again.main_window(s.display)
        n += 1
        server.say("alert wm %d" % n)
        wait_for("the alert", lambda: dialog_of(s.display, "提示"))
        again.proc.terminate()
        check(again.wait_exit(15) == 0, "exit code after a termination signal under an alert")

        # The next start still has the login.
        last = s.start_again(client, server)
        last.main_window(s.display)
        starts = wait_for("the third start page", lambda: server.find(path=START)[2:])
        cookies = [v for k, v in starts[0]["headers"] if k.lower() == "cookie"]
        check(cookies and "vsession=" in cookies[0], "the login was lost: %r" % starts[0]["headers"])


def process_tree_kib(pid, each=None):
    """Memory of the client's processes, shared pages counted once per process
    (proportional set size), in KiB; `each` gets it per process."""
    total = 0
    for p in [pid] + descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        if each is not None:
                            each[p] = int(line.split()[1]) // 1024
        except OSError:
            pass
    return total


def test_two_thousand_tagged_notifications_show_one_and_keep_memory_flat(build_dir):
    page = """
    var floods = {};
    function flood(from) {
      if (floods[from]) return;
      floods[from] = true;
      for (var i = from; i < from + 2000; i++) new Notification('运单 ' + i, {tag: 'waybill', body: '第' + i + '条'});
      report('flooded', from);
      // Then one of its own every 1.5 s: the first the desktop gets comes
      // after everything the client let through of the flood (a busy
      // machine may spread the flood's arrival over more than a second,
      // and the site's limit then drops the ones in that time).
      setInterval(function () { new Notification('done ' + from, {tag: 'end'}); }, 1500);
    }
    Notification.requestPermission().then(function (p) {
      new Notification('第一条', {tag: 'first'});
      report('permission', p);
    });
    // Enter floods, then n floods again.
    document.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') flood(0);
      if (e.key === 'n') flood(2000);
    });
    """
    script = "location.href = 'https://' + location.host + '/80417fahuo/page?js=' + encodeURIComponent(%s);" % (
        json.dumps(page))
    with notifying_client(build_dir, "notify-flood", script) as (s, server, client, win, log, _):
        box = s.display.wait_box("提示")
        s.display.key(box, "Return")
        wait_for("the permission", lambda: server.beacons("permission"))

        def entries():
            with open(log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        wait_for("the first notification", lambda: os.path.exists(log) and entries())

        def open_ones():
            ids = {e["id"] for e in entries() if e.get("summary", "").startswith("运单")}
            return ids - {e["closed"] for e in entries() if "closed" in e}

        def flood(key, first):
            # A user's key, as a page's notifications follow one. Sent again
            # until the page has it (each key floods once).
            def flooded():
                if any(b.get("value") == str(first) for b in server.beacons("flooded")):
                    return True
                s.display.key(win, key)
                return False
            wait_for("the flood from %d" % first, flooded, timeout=120, interval=3)
            wait_for("a notification after the flood from %d" % first,
                     lambda: [e for e in entries() if e.get("summary") == "done %d" % first])
            # The one a later one replaced before the desktop had answered is
            # closed once it answers.
            wait_for("one of the flood's notifications open", lambda: len(open_ones()) == 1, timeout=30)

        # The first flood takes the client to its working size (on a busy
        # machine it is still growing into it after the first notification);
        # a second one as large shows what the notifications themselves keep.
        flood("Return", 0)
        before_each, after_each = {}, {}
        before = process_tree_kib(client.proc.pid, before_each)
        flood("n", 2000)
        after = process_tree_kib(client.proc.pid, after_each)
        shown = [e for e in entries() if e.get("summary", "").startswith("运单")]
        # At most 3 a second: over the seconds the floods took to arrive.
        span = (shown[-1]["t"] - shown[0]["t"]) // 1000 if shown else 0
        check(0 < len(shown) <= 3 * (span + 2), "%d notifications reached the desktop in %d s" % (len(shown), span))
        own_before, own_after = before_each[client.proc.pid], after_each[client.proc.pid]
        print("notifications shown %d in %d s, open 1; client process %d → %d MiB over the second flood, with "
              "its engine's processes %d → %d MiB (%r → %r)" % (len(shown), span, own_before, own_after,
                                                                before // 1024, after // 1024, before_each,
                                                                after_each))
        # The client's own process keeps the notifications; the page's
        # renderer grows by the page's own 2000 objects, as in any browser.
        check(own_after <= own_before * 1.10, "the client grew from %d to %d MiB" % (own_before, own_after))


def test_a_page_cannot_flood_the_user_with_save_dialogs_or_questions(build_dir):
    # A frame clicks a download link every 300 ms: one save dialog at a time,
    # and from the third the user is offered to stop the page; once stopped,
    # its clicks bring up nothing.
    frame = ("var n = 0; setInterval(function () { var a = document.createElement('a');"
             " a.href = '/80417fahuo/download?name=flood' + (++n) + '.bin&size=100'; a.click();"
             " report('clicked', n); }, 300);")
    script = ("var f = document.createElement('iframe'); f.src = '/80417fahuo/page?js=' + encodeURIComponent(%s);"
              "document.body.appendChild(f);" % json.dumps(frame))
    with Session(build_dir, "save-flood") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        for i in range(2):
            dialog = wait_for("save dialog %d" % i, lambda: dialog_of(s.display, "保存文件"), timeout=60)
            check(len([w for w, t in s.display.windows("保存文件").items() if t == "保存文件"]) == 1,
                  "more than one save dialog at once")
            s.display.key(dialog, "Escape")
            wait_for("save dialog %d to go" % i, lambda: dialog not in s.display.windows("保存文件"), timeout=20)
        box = s.display.wait_box()
        text = s.display.box_text(box)
        check("反复要求保存文件" in text and STOP_BOXES in text, "the third time the box said %r" % text)
        # Tick the check box (after both buttons in the focus chain), then OK.
        s.display.key(box, "Tab", "Tab", "space", "Return")
        wait_for("the box to go", lambda: box not in s.display.windows("提示"), timeout=20)
        clicks = len(server.beacons("clicked"))
        wait_for("ten more clicks", lambda: len(server.beacons("clicked")) >= clicks + 10, timeout=60)
        shown = {w: t for w, t in s.display.windows("").items() if t in ("提示", "保存文件")}
        check(not shown, "a stopped page still brought up %r" % shown)

    # Forty frames of forty sites ask to show notifications at once: one
    # question at a time, never forty stacked boxes.
    hosts = ["f%d.%s" % (i, read_hosts_domain(build_dir)) for i in range(40)]
    ask = urllib.parse.quote("Notification.requestPermission().then(function (p) { report('asked', p); });")
    frames = "".join("<iframe src='https://%s/80417fahuo/page?js=%s'></iframe>" % (h, ask) for h in hosts)
    script = "location.href = 'https://' + location.host + '/80417fahuo/page?js=' + encodeURIComponent(%s);" % (
        json.dumps("document.body.insertAdjacentHTML('beforeend', %s);" % json.dumps(frames)))
    with Session(build_dir, "question-flood") as s:
        server, client, win = s.launch(up=[0] + hosts, start_script=script, tls=True)
        wait_for("every frame's answer", lambda: len(server.beacons("asked")) >= 39, timeout=90)
        boxes = [w for w, t in s.display.windows("提示").items() if t == "提示"]
        check(len(boxes) == 1, "%d questions at once" % len(boxes))
        s.display.key(boxes[0], "Escape")
        wait_for("the last answer", lambda: len(server.beacons("asked")) == 40, timeout=30)
        check(client.proc.poll() is None, "the client ended")


if __name__ == "__main__":
    main([
        test_every_box_survives_its_page_going_away_every_way,
        test_two_thousand_tagged_notifications_show_one_and_keep_memory_flat,
        test_a_page_cannot_flood_the_user_with_save_dialogs_or_questions,
    ])
