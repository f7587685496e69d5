#!/usr/bin/env python3
"""Everyday work in the window end to end: downloads, uploads, Chinese input and printing."""
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import urllib.parse

from private_cups import PrivateCups, paper_mm
from harness import AS_USER, Session, Skip, check, give_to_user, main, private_bus, user_folder, wait_for

SIZE = 5 * 1024 * 1024


def pattern(size):
    block = bytes(i % 251 for i in range(251 * 64))
    data = block * (size // len(block) + 1)
    return data[:size]


def download_script(name, cut=None):
    """A start page that turns into a download of SIZE bytes, broken off after
    `cut` bytes once the test releases it (so the partial data is on disk first)."""
    query = "size=%d&name=%s" % (SIZE, name) + ("&cut=%d&hold=1" % cut if cut else "")
    return "setTimeout(function () { location.href = '/80417fahuo/download?%s'; }, 300);" % query


def answer_file_dialog(display, caption, path):
    """Types a full path into a Qt file dialog and confirms it, as a user would."""
    dialog = display.wait_box(caption)
    display.key(dialog, "ctrl+a")
    display.type_text(dialog, path)
    display.key(dialog, "Return")
    return dialog


def test_download_is_saved_under_the_chosen_name_with_the_exact_bytes(build_dir):
    script = download_script("waybills.bin")
    with Session(build_dir, "download") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        target = os.path.join(s.work, "saved", "waybill-export.bin")
        user_folder(os.path.dirname(target))
        answer_file_dialog(s.display, "保存文件", target)
        wait_for("the whole file", lambda: os.path.exists(target) and os.path.getsize(target) == SIZE, timeout=60)
        with open(target, "rb") as f:
            check(hashlib.sha256(f.read()).digest() == hashlib.sha256(pattern(SIZE)).digest(), "bytes differ")
        check(os.listdir(os.path.dirname(target)) == ["waybill-export.bin"], "left over: %r" % os.listdir(os.path.dirname(target)))
        check(client.proc.poll() is None and s.display.windows("客服电话"), "the window went away")


def test_cut_off_download_leaves_no_file_and_says_so(build_dir):
    script = download_script("cut.bin", cut=SIZE // 5)
    with Session(build_dir, "download-cut") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        folder = os.path.join(s.work, "saved")
        user_folder(folder)
        target = os.path.join(folder, "cut.bin")
        answer_file_dialog(s.display, "保存文件", target)
        wait_for("the download to be requested", lambda: server.find(path="/80417fahuo/download"))

        # Data arrives on disk, then the download breaks off and nothing is left.
        wait_for("the partial data on disk", lambda: os.listdir(folder), timeout=60)
        server.release()
        wait_for("no file left", lambda: not os.listdir(folder), timeout=60)
        s.display.screenshot(os.path.join(s.work, "cut.png"))
        check(client.proc.poll() is None, "the client ended")


UPLOAD_SCRIPT = """
var input = document.createElement('input');
input.type = 'file';
input.id = 'f';
input.style = 'position:fixed;left:0;top:0;width:600px;height:300px;font-size:40px;background:#ffd';
document.body.appendChild(input);
input.addEventListener('change', function () {
  var file = input.files[0];
  if (!file) { report('upload-empty', 1); return; }
  fetch('/80417fahuo/upload?name=' + encodeURIComponent(file.name), {method: 'POST', body: file})
    .then(function () { report('uploaded', file.name); });
});
"""


INPUT_COLOUR = (255, 255, 221)


def test_upload_sends_the_chosen_files_bytes(build_dir):
    with Session(build_dir, "upload") as s:
        server, client, win = s.launch(up=[0], start_script=UPLOAD_SCRIPT)
        wait_for("the start page", lambda: server.beacons("loaded"))
        upload = os.path.join(s.work, "manifest.bin")
        data = os.urandom(200 * 1024)
        with open(upload, "wb") as f:
            f.write(data)
        s.display.click_shown(win, 100, 100, INPUT_COLOUR)
        answer_file_dialog(s.display, "选择文件", upload)
        wait_for("the upload", lambda: server.find(path="/80417fahuo/upload"), timeout=60)
        got = server.find(path="/80417fahuo/upload")[0]
        check(got["body_size"] == len(data) and got["body_sha256"] == hashlib.sha256(data).hexdigest(),
              "uploaded %r bytes" % got.get("body_size"))

        # A cancelled choice leaves the input empty.
        s.display.click_shown(win, 100, 100, INPUT_COLOUR)
        dialog = s.display.wait_box("选择文件")
        s.display.key(dialog, "Escape")
        wait_for("the page to see an empty input", lambda: server.beacons("upload-empty"))


TYPING_PAGE = """
var input = document.createElement('input');
input.style = 'position:fixed;left:0;top:0;width:600px;height:100px;font-size:40px;background:#ffd';
document.body.appendChild(input);
input.addEventListener('focus', function () { report('focused', 1); });
input.addEventListener('compositionstart', function () { report('composing', 1); });
input.addEventListener('compositionend', function (e) { report('composed', e.data); });
input.addEventListener('input', function () { report('value', input.value); });
"""
FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


def run_as_user(args, env):
    return subprocess.run(list(AS_USER) + args, env=env, capture_output=True, text=True, timeout=30)


def start_input_method(framework, s, home, env):
    """The user's input method, as their desktop starts it: (process, a
    function that switches it on once a field has the focus)."""
    def run(args):
        return run_as_user(args, env)
    if framework == "ibus":
        daemon = subprocess.Popen(list(AS_USER) + ["ibus-daemon", "--replace", "--xim"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        def pinyin_chosen():
            # Chosen once the daemon answers; "ibus engine NAME" can say it
            # failed when it did not, so the engine in use is asked.
            if "libpinyin" in run(["ibus", "engine"]).stdout:
                return True
            run(["ibus", "engine", "libpinyin"])
            return False
        wait_for("the pinyin engine", pinyin_chosen, timeout=60, interval=0.5)
        # Chosen again should it have changed (as a user would, from the
        # panel) by the time the field has the focus.
        return daemon, lambda: wait_for("the pinyin engine", pinyin_chosen, timeout=60, interval=0.5)
    daemon = subprocess.Popen(list(AS_USER) + ["fcitx5"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    wait_for("fcitx5", lambda: run(["fcitx5-remote"]).returncode == 0, timeout=60, interval=0.5)

    def switch_on():
        # 0: no field, 1: a field with the method off, 2: on.
        wait_for("fcitx5 to see the field", lambda: run(["fcitx5-remote"]).stdout.strip() in ("1", "2"))
        run(["fcitx5-remote", "-o"])
        wait_for("fcitx5 on", lambda: run(["fcitx5-remote"]).stdout.strip() == "2")
    return daemon, switch_on


def test_chinese_input_methods_type_into_the_pages_fields(build_dir):
    missing = [p for p in ("ibus-daemon", "fcitx5", "fcitx5-remote") if not shutil.which(p)]
    missing += [f for f in ("/usr/share/ibus/component/libpinyin.xml",) if not os.path.exists(f)]
    if missing:
        raise Skip("the input methods are not installed (missing %s); scripts/setup-deps installs them"
                   % ", ".join(missing))
    # ibus and fcitx5 as named to Qt; fcitx5 named only for X programs, which
    # the client turns into Qt's module; no input method running at all.
    for framework, client_env in (("ibus", {"QT_IM_MODULE": "ibus"}), ("fcitx5", {"QT_IM_MODULE": "fcitx"}),
                                  ("fcitx5", {"XMODIFIERS": "@im=fcitx"}), (None, {"QT_IM_MODULE": "fcitx"})):
        with Session(build_dir, "input-method") as s:
            server = s.server([0], start_script=TYPING_PAGE)
            client = s.client()
            os.makedirs(os.path.join(client.home, ".config", "fcitx5"))
            with open(os.path.join(client.home, ".config", "fcitx5", "profile"), "w") as f:
                f.write(FCITX_PROFILE)
            give_to_user(client.home)
            bus, address = private_bus(s.work)
            daemon = None
            try:
                env = dict(s.display.env, HOME=client.home, DBUS_SESSION_BUS_ADDRESS=address)
                switch_on = lambda: None  # noqa: E731
                if framework:
                    daemon, switch_on = start_input_method(framework, s, client.home, env)
                client.start(s.display, server.proxy, extra_env=dict(client_env, DBUS_SESSION_BUS_ADDRESS=address))
                win = client.main_window(s.display)
                s.display.click_shown(win, 100, 50, INPUT_COLOUR)
                wait_for("the field to have the focus", lambda: server.beacons("focused"))
                switch_on()
                if framework:
                    # The input method takes the field's keys once it has
                    # heard of the focus, which is not at once (and Qt's ibus
                    # module can miss a focus that comes before its input
                    # context is made): as a user does, the first letter is
                    # typed until it starts a composition, clicking into the
                    # field again when it does not.
                    def composing():
                        seen = len(server.beacons("composing"))
                        s.display.type_text(win, "z", delay_ms=12)
                        try:
                            return wait_for("a composition", lambda: len(server.beacons("composing")) > seen,
                                            timeout=2)
                        except AssertionError:
                            attempts.append(run_as_user(["ibus", "engine"] if framework == "ibus" else
                                                        ["fcitx5-remote"], env).stdout.strip())
                            s.display.key(win, "BackSpace")
                            s.display.click(win, 800, 600)
                            s.display.click(win, 100, 50)
                            switch_on()
                            return False
                    attempts = []  # the method's state at each letter that did not compose
                    try:
                        wait_for("%s with %r to take the keys" % (framework, client_env), composing, timeout=60,
                                 interval=0)
                    except AssertionError as e:
                        raise AssertionError("%s; its state at each try: %r; the field had %r" % (
                            e, attempts[-5:], [b["value"] for b in server.beacons("value")][-5:]))
                    s.display.type_text(win, "hongguo", delay_ms=30)
                else:
                    s.display.type_text(win, "zhongguo", delay_ms=30)
                s.display.key(win, "space")
                if framework:
                    composed = wait_for("the composed text", lambda: server.beacons("composed"))
                    text = urllib.parse.unquote(composed[-1]["value"])
                    check(text == "中国", "%s with %r composed %r" % (framework, client_env, text))
                else:
                    # Without an input method the keys arrive as they are.
                    wait_for("the typed text", lambda: [b for b in server.beacons("value")
                                                        if urllib.parse.unquote(b["value"]) == "zhongguo "])
            finally:
                # The input method's helpers go with it.
                if daemon:
                    os.killpg(daemon.pid, signal.SIGKILL)
                    daemon.wait(10)
                bus.kill()
                bus.wait(10)


def test_find_in_page_finds_chinese_in_a_long_table_and_scrolls_to_it(build_dir):
    # A waybill table of 400 rows; the warehouse is named in rows 300 and 360.
    script = r"""
var rows = [];
for (var i = 0; i < 400; i++)
  rows.push('<tr><td>YD' + (100000 + i) + '</td><td>' + (i == 300 || i == 360 ? '广州仓' : '上海仓') + '</td></tr>');
var t = document.createElement('table');
t.innerHTML = rows.join('');
document.body.appendChild(t);
addEventListener('scroll', function () { report('scrolled', Math.round(scrollY)); });
report('table', 1);
"""
    with Session(build_dir, "find") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the table", lambda: server.beacons("table"))

        def scrolled_past(since, low, high):
            def seen():
                ys = [int(b["value"]) for b in server.beacons("scrolled")[since:]]
                return ys[-1] if ys and low < ys[-1] < high else None
            return seen
        # Chinese comes into the bar as a user's paste (xdotool's typing of
        # characters off the keyboard map loses some); the bar has the
        # keyboard once it shows.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input="广州仓".encode(), env=s.display.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        check(s.display.key(win, "ctrl+f", "ctrl+v"), "the window is gone")
        first = wait_for("the first match scrolled into view", scrolled_past(0, 0, 10 ** 6), timeout=30)
        marks = len(server.beacons("scrolled"))
        s.display.key(win, "Return")
        second = wait_for("the next match", scrolled_past(marks, first, 10 ** 6), timeout=30)
        marks = len(server.beacons("scrolled"))
        s.display.key(win, "shift+Return")
        wait_for("the previous match", scrolled_past(marks, 0, second), timeout=30)
        # Esc closes the bar and leaves the match selected, to copy.
        s.display.key(win, "Escape")
        copied = s.display.copied(win, "ctrl+c", timeout=30)
        check(copied.strip() == "广州仓", "copied %r after closing the find bar" % copied)


READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")


def test_a_screen_reader_reads_the_pages_heading_field_and_button_and_the_box(build_dir):
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        raise Skip("no accessibility bus (at-spi2-core)")
    script = ("document.body.insertAdjacentHTML('afterbegin', '<h1>运单查询</h1><label for=\"consignee\">收货人</label>"
              "<input id=\"consignee\"><button id=\"send\">提交运单</button>');"
              "addEventListener('keydown', function (e) { if (e.key === 'F9') alert('请核对运单'); });"
              "report('built', 1);")
    with Session(build_dir, "screen-reader") as s:
        # The user's session bus, the accessibility bus its launcher starts,
        # and the desktop's word that a screen reader runs, as Orca leaves it.
        bus, address = private_bus(s.work)
        session = {"DBUS_SESSION_BUS_ADDRESS": address}
        runtime = user_folder(os.path.join(s.work, "a11y-runtime"))
        # The launcher keeps the switch in the desktop's settings; in memory here.
        env = dict(session, PATH=os.environ["PATH"], XDG_RUNTIME_DIR=runtime, HOME=runtime, GSETTINGS_BACKEND="memory")
        launcher = subprocess.Popen(list(AS_USER) + ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def send(*args):
                return subprocess.run(list(AS_USER) + ["dbus-send", "--print-reply", "--dest=org.a11y.Bus",
                                                       "/org/a11y/bus"] + list(args),
                                      env=env, capture_output=True, text=True, timeout=30)
            wait_for("the accessibility bus", lambda: send("org.a11y.Bus.GetAddress").returncode == 0, timeout=30)

            def switch_on():
                set_on = send("org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                              "variant:boolean:true")
                check(set_on.returncode == 0, "the screen reader's switch: %r" % (set_on,))
            # Qt 6.4 looks at the switch once, as the client starts; later
            # Qts follow it, and there the reader starts after the client,
            # as a user who starts Orca with the client open does.
            version = subprocess.run([os.path.join(build_dir, "vantor"), "--version"], capture_output=True, text=True,
                                     timeout=30).stdout
            follows = tuple(map(int, re.search(r"Qt WebEngine (\d+)\.(\d+)", version).groups())) >= (6, 5)
            if not follows:
                switch_on()

            server = s.server(up=[0], start_script=script)
            client = s.client()
            client.start(s.display, server.proxy, extra_env=session)
            win = client.main_window(s.display)
            wait_for("the page", lambda: server.beacons("built"))
            if follows:
                switch_on()

            seen = {}

            def read(*wanted):
                """The client's tree, once it holds every (role, name) wanted."""
                out = subprocess.run(list(AS_USER) + ["/usr/bin/python3", "-I", READER], env=env,
                                     capture_output=True, text=True, timeout=60)
                seen["apps"] = [json.loads(line)[:60] for line in out.stdout.splitlines()]
                for line in out.stdout.splitlines():
                    # AT-SPI's name for a button's role: "push button" up to
                    # Debian 12's, "button" from Debian 13's.
                    nodes = [("button" if role == "push button" else role, name) for _, role, name in json.loads(line)]
                    if any("客服电话" in name for _, name in nodes[:3]):
                        return nodes if all(w in nodes for w in wanted) else None
                return None

            def read_all(what, *wanted):
                try:
                    return wait_for(what, lambda: read(*wanted), timeout=60)
                except AssertionError:
                    raise AssertionError("%s: wanted %r, the reader saw %r" % (what, wanted, seen.get("apps")))
            caption = s.display.windows("客服电话")[win]
            nodes = read_all("the page read through the accessibility bus",
                             ("frame", caption), ("heading", "运单查询"), ("text", "收货人"), ("button", "提交运单"))
            print("the screen reader finds %d nodes in the client" % len(nodes))

            check(s.display.key(win, "F9"), "the window is gone")
            box = s.display.wait_box()
            read_all("the box read through the accessibility bus", ("label", "请核对运单"), ("button", "OK"))
            s.display.key(box, "Return")
        finally:
            launcher.terminate()
            launcher.wait(10)
            bus.terminate()
            bus.wait(10)


def test_window_print_opens_the_print_dialog_and_the_script_goes_on(build_dir):
    # The page prints; then, on Enter, a frame in it does; then the user
    # presses Ctrl+P. The page hears of each print before and after, as a
    # label page lays itself out for paper and back.
    frame = "window.print(); report('after-frame-print', 1);"
    script = ("var told = [];"
              "addEventListener('beforeprint', function () { told.push('before'); report('told', 'before'); });"
              "addEventListener('afterprint', function () { told.push('after'); report('told', 'after'); });"
              "setTimeout(function () { window.print(); report('after-print', told.join(',')); }, 300);"
              "document.addEventListener('keydown', function (e) { if (e.key !== 'Enter') return;"
              " var f = document.createElement('iframe');"
              " f.src = '/80417fahuo/page?js=' + encodeURIComponent(%s);"
              " document.body.appendChild(f); });" % json.dumps(frame))
    with Session(build_dir, "print") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        for after in ("after-print", "after-frame-print"):
            dialog = s.display.wait_box("打印")
            s.display.key(dialog, "Escape")
            wait_for("the script to go on", lambda: server.beacons(after))
            wait_for("the print dialog to close", lambda: not s.display.windows("打印"))
            if after == "after-print":
                s.display.key(win, "Return")
        told = urllib.parse.unquote(server.beacons("after-print")[0]["value"])
        check(told == "before,after", "the page's print() told the page %r" % told)
        # Ctrl+P: beforeprint while the dialog is up, afterprint once it is gone.
        heard = len(server.beacons("told"))
        check(s.display.key(win, "ctrl+p"), "the window is gone")
        dialog = s.display.wait_box("打印")
        wait_for("beforeprint", lambda: [b["value"] for b in server.beacons("told")[heard:]] == ["before"])
        s.display.key(dialog, "Escape")
        wait_for("afterprint", lambda: [b["value"] for b in server.beacons("told")[heard:]] == ["before", "after"])
        check(client.proc.poll() is None, "the client ended")


def test_print_to_pdf_writes_the_pages_text(build_dir):
    script = "document.title = 'Waybill W0001'; setTimeout(function () { window.print(); }, 300);"
    with Session(build_dir, "print-pdf") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        dialog = s.display.wait_box("打印")
        s.display.screenshot(os.path.join(s.work, "print-dialog.png"))
        s.display.key(dialog, "Return")

        def pdfs():
            found = []
            for folder, _, files in os.walk(s.work):
                found += [os.path.join(folder, f) for f in files if f.endswith(".pdf")]
            return [p for p in found if os.path.getsize(p) > 0]
        pdf = wait_for("a PDF file", pdfs, timeout=60)[0]
        text = wait_for("the PDF's text", lambda: subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                                                                 text=True).stdout.strip() or None, timeout=30)
        check("欢迎使用" in text, "PDF text %r" % text[:200])


def test_a_label_desk_prints_again_on_the_printer_and_paper_it_chose(build_dir):
    # Two print queues: Office (A4), the desk's default, and Label (100 x 150
    # mm). The user picks Label once; the next print goes there untouched,
    # on its paper; once Label is gone, the dialog offers the default again.
    if os.geteuid() != 0:
        raise Skip("a print server of the test's own needs root")
    with Session(build_dir, "print-memory") as s:
        cups = PrivateCups(os.path.join(s.work, "cups")).start()
        try:
            server = s.server([0])
            client = s.client()
            client.start(s.display, server.proxy, extra_env={"CUPS_SERVER": cups.socket})
            win = client.main_window(s.display)
            wait_for("the start page", lambda: server.beacons("loaded"))

            def print_with(*keys):
                printed = len(cups.jobs())
                check(s.display.key(win, "ctrl+p"), "the window is gone")
                dialog = s.display.wait_box("打印")
                check(s.display.key(dialog, *keys), "the print dialog went away by itself")
                wait_for("the print dialog to close", lambda: not s.display.windows("打印"))
                queue, pdf = wait_for("the print job", lambda: cups.jobs()[printed:], timeout=60)[0]
                return queue, paper_mm(pdf)

            def on(printed, queue, paper):
                return printed[0] == queue and all(abs(a - b) <= 1 for a, b in zip(printed[1], paper))

            # The printer's own paper comes with it (the PPD's size is whole
            # points: within a millimetre).
            first = print_with("alt+n", "l", "Return")
            check(on(first, "Label", (100, 150)), "picked Label, printed %r" % (first,))
            again = print_with("Return")
            check(on(again, "Label", (100, 150)), "the next print, untouched, went to %r" % (again,))
            cups.remove("Label")
            gone = print_with("Return")
            check(on(gone, "Office", (210, 297)), "with Label gone it went to %r" % (gone,))
        finally:
            cups.stop()


def check_cut_off_download_spares_the_users_file(build_dir, session_name, save_as, users_name, replace):
    """A download saved as `save_as` breaks off beside the user's own file
    `users_name`: the partial data comes and goes, the user's file stays."""
    with Session(build_dir, session_name) as s:
        server, _, _ = s.launch(up=[0], start_script=download_script(save_as, cut=SIZE // 5))
        folder = os.path.join(s.work, "saved")
        user_folder(folder)
        mine = os.path.join(folder, users_name)
        with open(mine, "wb") as f:
            f.write(b"the user's own bytes")
        give_to_user(mine)
        answer_file_dialog(s.display, "保存文件", os.path.join(folder, save_as))
        if replace:
            # The dialog asks before replacing; the user agrees.
            question = wait_for("the replace question", lambda: [w for w, t in s.display.windows("保存文件").items()
                                                                 if t == "保存文件"][1:] or None)
            s.display.key(question[0], "alt+y")
        wait_for("the partial data on disk", lambda: len(os.listdir(folder)) > 1, timeout=60)
        server.release()
        wait_for("the partial data to go", lambda: os.listdir(folder) == [users_name], timeout=60)
        with open(mine, "rb") as f:
            check(f.read() == b"the user's own bytes", "the user's file was damaged")


def test_cut_off_download_keeps_the_file_it_was_to_replace(build_dir):
    check_cut_off_download_spares_the_users_file(build_dir, "download-replace", "old.bin", "old.bin", replace=True)


def test_cut_off_download_leaves_the_users_own_partial_named_file(build_dir):
    # The engine's partial file takes another name then; only that one may go.
    check_cut_off_download_spares_the_users_file(build_dir, "download-own-partial", "report.bin",
                                                 "report.bin.download", replace=False)


def test_a_servers_dot_file_lands_as_a_plain_name_in_a_new_download_folder(build_dir):
    script = download_script(".bashrc")
    with Session(build_dir, "download-dotfile") as s:
        # Looked at before the start: the page asks for its download as soon
        # as it loads, which can be before its window is found.
        server = s.server([0], start_script=script)
        client = s.client()
        check("Downloads" not in os.listdir(client.home), "the home already has a download folder")
        client.start(s.display, server.proxy)
        client.main_window(s.display)
        # The user takes the proposal as it stands.
        dialog = s.display.wait_box("保存文件")
        s.display.key(dialog, "Return")
        saved = os.path.join(client.home, "Downloads", "bashrc")
        wait_for("the whole file", lambda: os.path.exists(saved) and os.path.getsize(saved) == SIZE, timeout=60)
        for planted in (".bashrc", "bashrc"):
            check(not os.path.exists(os.path.join(client.home, planted)), "%s appeared in the home" % planted)


if __name__ == "__main__":
    main([
        test_download_is_saved_under_the_chosen_name_with_the_exact_bytes,
        test_cut_off_download_leaves_no_file_and_says_so,
        test_cut_off_download_keeps_the_file_it_was_to_replace,
        test_a_servers_dot_file_lands_as_a_plain_name_in_a_new_download_folder,
        test_cut_off_download_leaves_the_users_own_partial_named_file,
        test_upload_sends_the_chosen_files_bytes,
        test_chinese_input_methods_type_into_the_pages_fields,
        test_find_in_page_finds_chinese_in_a_long_table_and_scrolls_to_it,
        test_a_screen_reader_reads_the_pages_heading_field_and_button_and_the_box,
        test_window_print_opens_the_print_dialog_and_the_script_goes_on,
        test_print_to_pdf_writes_the_pages_text,
        test_a_label_desk_prints_again_on_the_printer_and_paper_it_chose,
    ])
