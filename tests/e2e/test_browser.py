#!/usr/bin/env python3
"""The browser client end to end: load-error page and recovery, page dialogs,
context menu, pop-ups, notifications."""
import base64
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import time
import urllib.parse
import zlib

from harness import AS_USER, Session, StandIn, check, main, private_bus, wait_for
from test_selection import PRIVATE_NETWORK, private_network_wrapper


def page_text(display, win):
    """Everything the page shows, as a user would copy it: Ctrl+A, Ctrl+C."""
    return display.copied(win, "ctrl+a", "ctrl+c", timeout=30)


def closed_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def test_unreachable_address_shows_our_error_page(build_dir):
    # A host of the platform's that drops every connection.
    with Session(build_dir, "error-page") as s:
        script = "setTimeout(function () { location.href = 'http://%s/unreachable?a=<b>&c'; }, 300);" % s.hosts[1]
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the start page", lambda: server.beacons("loaded"))

        def error_page():
            text = page_text(s.display, win)
            return text if "Failed to load URL" in text else None
        text = wait_for("our load-error page", error_page, timeout=60)
        expected = ("Failed to load URL http://%s/unreachable?a=%%3Cb%%3E&c with error "
                    "net::ERR_EMPTY_RESPONSE (-324)." % s.hosts[1])
        check(text.strip() == expected, "page text %r" % text)


def test_http_error_status_shows_the_servers_own_page(build_dir):
    script = "setTimeout(function () { location.href = '/80417fahuo/missing.html'; }, 300);"
    with Session(build_dir, "http-404") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the 404 page to be requested", lambda: server.find(path="/80417fahuo/missing.html"))
        text = wait_for("the server's 404 page", lambda: (lambda t: t if "404 页面不存在" in t else None)(
            page_text(s.display, win)))
        check("Failed to load" not in text, "our error page replaced a 404 page: %r" % text)


def test_alert_is_a_box_captioned_tishi_and_the_script_goes_on(build_dir):
    script = ("setTimeout(function () { alert('运单已保存 100% %s <b>x</b>'); report('after-alert', 1); }, 200);"
              "setTimeout(function () { alert('好'); }, 300);")
    with Session(build_dir, "alert") as s:
        server, client, _ = s.launch(up=[0], start_script=script, window=False)
        box = s.display.wait_box()
        text = s.display.box_text(box)
        check("运单已保存 100% %s <b>x</b>" in text, "alert text %r" % text)
        # Even a one-character alert leaves its title bar room for the
        # caption, and sits over the middle of its window.
        main_win = next(iter(s.display.windows("客服电话")))
        bx, by, bw, bh = wait_for("the box framed", lambda: s.display.frame_geometry(box))
        wx, wy, ww, wh = s.display.frame_geometry(main_win)
        check(bw >= 320, "the box is %d px wide" % bw)
        check(abs((bx + bw / 2) - (wx + ww / 2)) <= 2 and abs((by + bh / 2) - (wy + wh / 2)) <= 40,
              "the box %r is not over the middle of its window %r" % ((bx, by, bw, bh), (wx, wy, ww, wh)))
        check(not server.beacons("after-alert"), "the script went on before the box was closed")
        s.display.key(box, "Return")
        wait_for("the script to go on", lambda: server.beacons("after-alert"))
        short = wait_for("the short alert", lambda: next((b for b in [s.display.wait_box()] if b != box), None))
        framed = wait_for("the short alert framed", lambda: s.display.frame_geometry(short))
        check(framed[2] >= 320, "a short alert is %r" % (framed,))
        s.display.key(short, "Return")


def chinese_desktop(work):
    """The environment of a desktop set to Chinese, its locale generated as
    on such a system (here into a folder of the test's own)."""
    folder = os.path.join(work, "locales")
    os.makedirs(folder)
    subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(folder, "zh_CN.UTF-8")],
                   check=True, capture_output=True, timeout=120)
    return {"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8", "LANGUAGE": "zh_CN:zh", "LOCPATH": folder}


def test_on_a_chinese_desktop_the_buttons_and_the_engine_speak_chinese(build_dir):
    script = ("var field = document.createElement('input'); field.required = true; document.body.appendChild(field);"
              "report('language', navigator.language); report('validation', field.validationMessage);"
              "setTimeout(function () { alert('运单已保存'); }, 200);")
    with Session(build_dir, "chinese") as s:
        server = s.server([0], start_script=script)
        client = s.client()
        client.start(s.display, server.proxy, extra_env=chinese_desktop(s.work))
        box = s.display.wait_box()
        text = s.display.box_text(box)
        s.display.screenshot(os.path.join(s.work, "chinese-alert.png"))
        check("确定" in text and "OK" not in text, "the box reads %r" % text)
        s.display.key(box, "Return")
        wait_for("the page's report", lambda: server.beacons("validation"))
        language = server.beacons("language")
        check(language[0]["value"] == "zh-CN", "the page's language %r" % language)
        message = urllib.parse.unquote(server.beacons("validation")[0]["value"])
        check(message and all(ord(c) > 0x2e80 for c in message.strip("。.")), "the engine said %r" % message)
        start = server.find(path="/80417fahuo/index.html")[0]
        languages = dict((k.lower(), v) for k, v in start["headers"]).get("accept-language", "")
        check(languages.startswith("zh-CN"), "the page was asked for in %r" % languages)


def test_confirm_answers_true_for_ok_and_false_for_escape(build_dir):
    # The second box waits until the first answer is out: a box holds up the
    # page's scripts, and a request still being started with them.
    script = ("setTimeout(function () { var first = confirm('确认发货吗？');"
              " fetch('/80417fahuo/beacon?ev=c1&value=' + first).finally(function () {"
              " report('c2', confirm('第二次确认')); }); }, 200);")
    with Session(build_dir, "confirm") as s:
        server, client, _ = s.launch(up=[0], start_script=script, window=False)
        box = s.display.wait_box()
        text = s.display.box_text(box)
        check("确认发货吗？" in text, "first confirm text %r" % text)
        s.display.key(box, "Return")
        wait_for("the first answer", lambda: server.beacons("c1"))

        def second_box():
            b = s.display.wait_box()
            return b if "第二次确认" in s.display.box_text(b) else None
        box = wait_for("the second confirm", second_box)
        s.display.key(box, "Escape")
        wait_for("the second answer", lambda: server.beacons("c2"))
        answers = (server.beacons("c1")[0]["value"], server.beacons("c2")[0]["value"])
        check(answers == ("true", "false"), "confirm answers %r" % (answers,))


def test_prompt_uses_the_runtimes_own_dialog(build_dir):
    script = "setTimeout(function () { report('p', prompt('请输入运单号', 'W0001')); }, 200);"
    with Session(build_dir, "prompt") as s:
        server, client, _ = s.launch(up=[0], start_script=script)
        # The engine's own input dialog, which may be up before the main
        # window is found.
        prompt = wait_for("the prompt dialog", lambda: next(iter(s.display.windows("Javascript Prompt")), None))
        check(not s.display.windows("提示") or all(t != "提示" for t in s.display.windows("提示").values()),
              "the prompt was shown as a message box")
        s.display.key(prompt, "Return")
        answer = wait_for("the prompt's answer", lambda: server.beacons("p"))
        check(answer[0]["value"] == "W0001", "prompt answer %r" % answer)


def test_right_click_shows_no_menu(build_dir):
    script = ("var pad = document.createElement('div');"
              "pad.style = 'position:fixed;left:0;top:0;width:400px;height:400px;background:#2080c0';"
              "document.body.appendChild(pad);"
              "document.addEventListener('contextmenu', function () { report('ctx', 1); });")
    with Session(build_dir, "context-menu") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the start page", lambda: server.beacons("loaded"))
        before = set(s.display.viewable_windows())
        s.display.click_shown(win, 200, 200, (32, 128, 192), button=3)
        wait_for("the page to see the right-click", lambda: server.beacons("ctx"))
        # A menu would be mapped right after the page handled the click; look for a while.
        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline:
            extra = set(s.display.viewable_windows()) - before
            check(not extra, "a window appeared after the right-click: %r" % extra)
            time.sleep(0.2)


# Once the test makes the host drop its connections, the page's next request
# fails and the page then opens the address (or sends the form) given here.
WHEN_THE_HOST_DROPS = """
var gone = false;
var timer = setInterval(function () {
  fetch('/80417fahuo/beacon?ev=ping').catch(function () {
    if (gone) return;
    gone = true;
    clearInterval(timer);
    %s
  });
}, 100);
"""


START_HEADER = (0x1f, 0x5f, 0xa8)  # the stand-in's start page


def error_page_shows(display, win):
    return wait_for("our load-error page", lambda: "Failed to load URL" in page_text(display, win) or None, timeout=60)


def test_a_dropped_page_comes_back_by_itself_and_with_the_keys(build_dir):
    script = WHEN_THE_HOST_DROPS % "location.href = '/80417fahuo/page?js=report(%22list%22,1)';"
    with Session(build_dir, "retry") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the start page", lambda: server.beacons("loaded"))
        host = s.hosts[0]
        server.switch(host, False)
        error_page_shows(s.display, win)

        # F5 on our page asks the server for the failed address, not our page.
        tries = len(server.find(path="/80417fahuo/page"))
        s.display.key(win, "F5")
        wait_for("another try after F5", lambda: len(server.find(path="/80417fahuo/page")) > tries)

        # The host answers again: the page comes back by itself within the pause.
        server.switch(host, True)
        wait_for("the page back by itself", lambda: server.beacons("list"), timeout=60)

        # Back returns to the page before the failure.
        s.display.key(win, "alt+Left")
        wait_for("the start page again", lambda: len(server.beacons("loaded")) == 2)
        s.display.wait_shown(win, 10, 10, START_HEADER)
        s.display.key(win, "alt+Right")
        wait_for("the page again", lambda: len(server.beacons("list")) == 2)
        s.display.key(win, "ctrl+r")
        wait_for("the page reloaded", lambda: len(server.beacons("list")) == 3)


def test_a_flapping_link_retries_a_failed_page_at_most_once_a_second(build_dir):
    wrapper = private_network_wrapper()
    check(wrapper is not None, "no private network namespace here")
    # The start page has its host drop every connection, then moves on: that
    # page fails, and is tried again by itself.
    script = ("window.addEventListener('load', function () {"
              " fetch('/80417fahuo/control?host=' + location.hostname + '&up=0').then(function () {"
              " location.href = '/80417fahuo/page?title=flap'; }); });")
    with Session(build_dir, "flapping") as s:
        log = os.path.join(s.work, "private-requests.log")
        script_file = os.path.join(s.work, "start.js")
        with open(script_file, "w", encoding="utf-8") as f:
            f.write(script)
        os.chmod(script_file, 0o644)
        client = s.client()
        client.start(s.display, None, wrapper=wrapper + [
            sys.executable, PRIVATE_NETWORK, "--hosts", ",".join(s.hosts), "--log", log, "--lifetime", "240",
            "--quick-names", "--start-script", script_file, "--"])
        server = StandIn.reading(log)

        def tries():
            return [r["t"] for r in server.find(path="/80417fahuo/page") if r["status"] == "dropped"]
        wait_for("the page to fail", tries, timeout=90)
        # 200 network events in two seconds: an address comes and goes on the
        # desk's interface, in bursts a tenth of a second apart.
        enter = ["nsenter", "-t", str(client.proc.pid), "-n"] + (
            ["-U", "--preserve-credentials"] if "--map-root-user" in wrapper else [])
        burst = "".join("address add 10.78.0.%d/32 dev desk0\naddress del 10.78.0.%d/32 dev desk0\n" % (i, i)
                        for i in range(1, 6))
        start = time.time()
        for _ in range(20):
            subprocess.run(enter + ["ip", "-batch", "-"], input=burst, text=True, check=True)
            time.sleep(0.1)  # pacing the events, not waiting for anything
        end = time.time()
        # Every try of those seconds is in the log once one after them is.
        wait_for("a try after the events", lambda: [t for t in tries() if t > end], timeout=90)
        during = sorted(t for t in tries() if start <= t <= end)
        most = max(len([u for u in during if t <= u < t + 1.0]) for t in during) if during else 0
        print("tries during %.1f s of network events: %d, at most %d in a second" % (end - start, len(during), most))
        # A try can end before it reaches the server (the engine drops a
        # request when an address changes under it): the server counts the
        # tries that reached it, which is what a storm would cost it. Without
        # the gap it counted 7 in a second.
        check(most <= 2, "%d tries in one second of network events" % most)


def test_a_form_is_never_sent_again_without_the_users_word(build_dir):
    # The page sends its form when the host drops, and when the user presses Enter.
    send = """
    var form = document.createElement('form');
    form.method = 'POST';
    form.action = '/80417fahuo/page?js=report(%22saved%22,1)';
    var field = document.createElement('input');
    field.name = 'waybill';
    field.value = 'W0001';
    form.appendChild(field);
    document.body.appendChild(form);
    form.submit();"""
    script = (WHEN_THE_HOST_DROPS % send) + (
        "document.addEventListener('keydown', function (e) { if (e.key === 'Enter') { %s } });" % send)
    with Session(build_dir, "no-resubmit") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the start page", lambda: server.beacons("loaded"))
        server.switch(s.hosts[0], False)
        error_page_shows(s.display, win)

        def posts():
            return len([r for r in server.find(path="/80417fahuo/page") if r["method"] == "POST"])
        check(posts() == 1, "the form was sent %d times" % posts())

        # The host answers again; nothing is sent by itself, not even after
        # the first pause of a page that is tried again.
        server.switch(s.hosts[0], True)
        time.sleep(5)
        check(posts() == 1, "the form was sent again by itself")

        # F5 asks; Cancel stays, OK goes back to the page with the form.
        s.display.key(win, "F5")
        box = s.display.wait_box("提示")
        question = s.display.box_text(box)
        check("表单未能提交完成" in question, "the question was %r" % question)
        s.display.key(box, "Escape")
        wait_for("the box to go", lambda: not s.display.windows("提示"))
        s.display.key(win, "F5")
        s.display.key(s.display.wait_box("提示"), "Return")
        wait_for("the page with the form", lambda: len(server.beacons("loaded")) == 2)
        check(posts() == 1, "the form was sent again")

        # The user sends it once they see the page: an Enter before its first
        # frame is on screen is dropped by the engine (onload comes first).
        # F5 on the page it made asks before sending it again.
        s.display.wait_shown(win, 10, 10, START_HEADER)
        s.display.key(win, "Return")
        wait_for("the page the form made", lambda: server.beacons("saved"))
        check(posts() == 2, "the form was sent %d times" % posts())
        s.display.key(win, "F5")
        box = s.display.wait_box("提示")
        question = s.display.box_text(box)
        check("重新提交表单" in question, "the question was %r" % question)
        s.display.key(box, "Escape")
        wait_for("the box to go", lambda: not s.display.windows("提示"))
        check(posts() == 2, "Cancel sent the form")
        s.display.key(win, "F5")
        s.display.key(s.display.wait_box("提示"), "Return")
        wait_for("the form sent again with the user's word", lambda: posts() == 3)
        wait_for("the page it made", lambda: len(server.beacons("saved")) == 2)


def test_a_popups_form_is_not_sent_again_without_the_users_word(build_dir):
    # The pop-up's own page sends a form; the page it made is then reloaded.
    send = ("setTimeout(function () { var form = document.createElement('form'); form.method = 'POST';"
            " form.action = '/80417fahuo/page?title=pop-saved&js=report(%22pop-saved%22,1)';"
            " document.body.appendChild(form); form.submit(); }, 200);")
    script = "setTimeout(function () { window.open('/80417fahuo/page?js=' + encodeURIComponent(%s), 'pop',"\
             " 'width=500,height=400'); }, 200);" % json.dumps(send)
    with Session(build_dir, "popup-no-resubmit") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the page the pop-up's form made", lambda: server.beacons("pop-saved"))
        pop = wait_for("the pop-up", lambda: next(iter(s.display.windows("pop-saved")), None))

        def posts():
            return len([r for r in server.find(path="/80417fahuo/page") if r["method"] == "POST"])
        s.display.key(pop, "F5")
        box = s.display.wait_box("提示")
        question = s.display.box_text(box)
        check("重新提交表单" in question, "the question was %r" % question)
        s.display.key(box, "Escape")
        wait_for("the box to go", lambda: not s.display.windows("提示"))
        check(posts() == 1, "the form was sent %d times" % posts())


def test_a_box_while_the_user_is_in_another_program_asks_for_attention(build_dir):
    # The page tells when its window has lost the focus: the client knows
    # then that the user is elsewhere (a toolkit hears of it a moment after
    # the window manager has moved the focus).
    script = (WHEN_THE_HOST_DROPS % "alert('运单状态已更新');" +
              "window.addEventListener('blur', function () { report('blur', 1); });")
    with Session(build_dir, "attention") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the start page", lambda: server.beacons("loaded"))
        # Another program has the user's attention.
        other = subprocess.Popen(["xmessage", "-title", "other-program", "another program"],
                                 env=s.display.env)
        try:
            other_win = wait_for("the other program", lambda: next(iter(s.display.windows("other-program")), None))
            check(s.display.focus(other_win), "the other program went away")
            wait_for("the page to lose the focus", lambda: server.beacons("blur"))
            server.switch(s.hosts[0], False)
            box = s.display.wait_box("提示")

            def asks(wid):
                return "_NET_WM_STATE_DEMANDS_ATTENTION" in s.display.run(
                    ["xprop", "-id", wid, "_NET_WM_STATE"], check=False)
            wait_for("the client's windows to ask for attention", lambda: asks(box) or asks(win))
            check(s.display.run(["xdotool", "getactivewindow"], check=False).strip() == other_win,
                  "the box took the focus from the other program")
        finally:
            other.kill()
            other.wait(10)


def tiny_png():
    """A 2×2 red PNG as a data: address, for a notification's icon."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * 2 for _ in range(2))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return "data:image/png;base64," + base64.b64encode(png).decode()


def test_the_platforms_notifications_reach_the_desktop_and_a_click_brings_the_window(build_dir):
    # Notifications are for secure sites: the page moves to the platform's
    # https address, whose certificate (the test's own) the client forgives.
    page = """
    function notify(title) {
      var n = new Notification(title, {body: '收货人：张三', icon: '%s'});
      n.onclick = function () { report('clicked', title); };
      report('notified', title);
    }
    Notification.requestPermission().then(function (p) {
      report('permission', p);
      if (p === 'granted') notify('运单 W0001 已签收');
    });
    // Every key and every change of focus the page sees is reported: a key
    // that never arrived shows on failure with what the page saw instead.
    document.addEventListener('keydown', function (e) {
      report('key', e.key + ' focus=' + document.hasFocus());
      if (e.key === 'Enter') notify('运单 W0002 已签收');
    });
    window.addEventListener('focus', function () { report('focus', 'in'); });
    window.addEventListener('blur', function () { report('focus', 'out'); });
    """ % tiny_png()
    # The page shows some text: the engine drops a page's input until it has
    # painted something after its navigation (or a second or so has passed),
    # and an empty page that was quick to get here lost the user's Enter on a
    # fast machine (the test ran in under 3 s; busy, it always passed).
    script = ("location.href = 'https://' + location.host + '/80417fahuo/page?text=%s&js=' + encodeURIComponent(%s);"
              % (urllib.parse.quote("运单通知"), json.dumps(page)))
    with Session(build_dir, "notify") as s:
        bus, address = private_bus(s.work)
        service = None
        try:
            log = os.path.join(s.work, "bus", "notifications.log")
            service = subprocess.Popen(list(AS_USER) + [os.path.join(build_dir, "tests", "vantor_notification_service"), "--log", log,
                                        "--lifetime", "300"], env=dict(s.display.env, DBUS_SESSION_BUS_ADDRESS=address),
                                       stdout=subprocess.PIPE, text=True)
            check(service.stdout.readline().strip() == "ready", "the notification service did not start")
            server = s.server([0], start_script=script, tls=True)
            client = s.client()
            client.start(s.display, server.proxy, extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
            win = client.main_window(s.display)

            # The site asks once; the user agrees.
            box = s.display.wait_box("提示")
            question = s.display.box_text(box)
            check(s.hosts[0] in question and "显示通知" in question, "the question was %r" % question)
            s.display.key(box, "Return")
            permission = wait_for("the permission", lambda: server.beacons("permission"))
            check(permission[0]["value"] == "granted", "permission %r" % permission)

            def shown():
                if not os.path.exists(log):
                    return None
                with open(log, encoding="utf-8") as f:
                    return [e for e in map(json.loads, filter(str.strip, f)) if "summary" in e] or None
            entry = wait_for("the notification on the desktop", shown)[0]
            check(entry["summary"] == "运单 W0001 已签收" and entry["body"] == "收货人：张三" and entry["image"]
                  and entry["app"] == "Vantor" and "default" in entry["actions"], "notification %r" % entry)

            # The user is in another program and clicks the notification.
            other = subprocess.Popen(["xmessage", "-title", "other-program", "another program"], env=s.display.env)
            try:
                other_win = wait_for("the other program", lambda: next(iter(s.display.windows("other-program")), None))
                s.display.key(other_win, "shift")  # makes it the active window
                open(log + ".click", "w").close()
                wait_for("the page to see the click", lambda: server.beacons("clicked"))
                wait_for("the main window in front", lambda: s.display.run(
                    ["xdotool", "getactivewindow"], check=False).strip() == win)
            finally:
                other.kill()
                other.wait(10)

            # Without a notification service nothing breaks.
            service.kill()
            service.wait(10)
            s.display.key(win, "Return")
            try:
                wait_for("the page's second notification", lambda: len(server.beacons("notified")) == 2)
            except AssertionError:
                raise AssertionError("the page's second notification never came; the page saw keys %r, focus %r, "
                                     "notifications %r" % ([b["value"] for b in server.beacons("key")],
                                                           [b["value"] for b in server.beacons("focus")],
                                                           [b["value"] for b in server.beacons("notified")]))
            check(client.proc.poll() is None, "the client ended")
            # The answer is kept for the site: a reload is not asked again.
            s.display.key(win, "F5")
            permission = wait_for("the page reloaded", lambda: (lambda p: p if len(p) == 2 else None)(
                server.beacons("permission")))
            check(permission[1]["value"] == "granted", "the answer was not kept: %r" % permission)
            check(not [t for t in s.display.windows("提示").values() if t == "提示"], "the site was asked again")
        finally:
            for p in (service, bus):
                if p and p.poll() is None:
                    p.kill()
                    p.wait(10)


def renderer_pids(root_pid):
    """Renderer processes of the client: the engine forks them from its zygote.
    Under the sandbox the zygote runs inside its own namespace helper, and the
    renderers keep the zygote's command line: they are the zygote's children
    that have none of their own."""
    procs = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                args = f.read().split(b"\0")
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        procs[int(entry)] = (int(fields[1]), int(fields[3]), args)  # parent, session, arguments
    zygotes = {pid for pid, (_, sid, args) in procs.items() if sid == root_pid and b"--type=zygote" in args}
    parents = {ppid for ppid, _, _ in procs.values()}
    return [pid for pid, (ppid, sid, args) in procs.items()
            if sid == root_pid and ppid in zygotes and pid not in parents]


def test_crashed_renderer_is_reloaded_and_the_user_told(build_dir):
    with Session(build_dir, "renderer-crash") as s:
        server, client, _ = s.launch(up=[0])
        wait_for("the start page", lambda: server.beacons("loaded"))
        pids = wait_for("the renderer process", lambda: renderer_pids(client.proc.pid))
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        box = s.display.wait_box()
        text = s.display.box_text(box)
        check("页面意外终止" in text, "no notice of the crash: %r" % text)
        wait_for("the page to load again", lambda: len(server.beacons("loaded")) >= 2)
        # The reload can take the focus back while the key is on its way, so
        # the key is sent again until the box is gone. Listing windows while
        # the box is being destroyed can miss every window (the listing tool
        # stops on the vanished one): wait for the main window to be listed.
        def box_closed():
            if box not in s.display.windows("提示"):
                return True
            s.display.key(box, "Return")
            return False
        wait_for("the box to close", box_closed, timeout=20, interval=1.0)
        wait_for("the main window after the box", lambda: s.display.windows("客服电话"), timeout=20)
        check(client.proc.poll() is None, "the client went down with the renderer")


STOP_BOXES = "禁止此页面再显示对话框"


def test_box_after_box_is_stopped_by_the_check_box(build_dir):
    script = ("setTimeout(function () { for (var i = 0; i < 1000; i++) alert('第' + i + '次'); "
              "report('loop-done', confirm('还有吗？')); }, 300);")
    with Session(build_dir, "alert-loop-stop") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        for i in range(2):
            box = s.display.wait_box()
            text = s.display.box_text(box)
            check(STOP_BOXES not in text, "box %d already offers to stop: %r" % (i, text))
            s.display.key(box, "Return")
            wait_for("box %d to go" % i, lambda: box not in s.display.windows("提示"), timeout=20)
        box = s.display.wait_box()
        text = s.display.box_text(box)
        check(STOP_BOXES in text, "the third box does not offer to stop: %r" % text)
        # Tick the check box (after the button in the focus chain), then OK.
        s.display.key(box, "Tab", "space", "Return")
        done = wait_for("the loop to end", lambda: server.beacons("loop-done"), timeout=60)
        check(done[0]["value"] == "false", "a stopped page's confirm answered %r" % done[0]["value"])
        check(not [w for w, t in s.display.windows("提示").items() if t == "提示"], "a box is still up")


def test_closing_the_window_works_while_a_page_raises_box_after_box(build_dir):
    script = "setTimeout(function () { for (;;) alert('x'); }, 300);"
    with Session(build_dir, "alert-loop-close") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        s.display.wait_box()
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")


def test_a_page_gets_at_most_twenty_popups_and_cannot_close_the_main_page(build_dir):
    # Once the twentieth pop-up has loaded, one more window.open must give null.
    script = ("var loaded = 0; window.popupLoaded = function () { if (++loaded == 20) setTimeout(function () {"
              " report('one-more-is-null', window.open('/80417fahuo/popup.html?n=more', 'more') === null); }, 0); };"
              "setTimeout(function () { for (var i = 0; i < 40; i++) "
              "window.open('/80417fahuo/popup.html?n=' + i, 'w' + i, 'width=300,height=200'); report('opened', 40); "
              "window.close(); setTimeout(function () { report('still-here', 1); }, 500); }, 300);")
    with Session(build_dir, "popup-flood") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        wait_for("the page after its window.close()", lambda: server.beacons("still-here"), timeout=60)
        wait_for("twenty pop-ups loaded", lambda: len(server.beacons("popup-loaded")) >= 20, timeout=120)
        more = wait_for("the page's last window.open", lambda: server.beacons("one-more-is-null"), timeout=60)
        check(more[0]["value"] == "true", "window.open beyond twenty pop-ups did not return null")
        # A pop-up is shown at once under its opener's title and takes its own
        # when the engine hands the page's title over, which can come after
        # the page's report reached the server: count once all have it.
        popups = {}

        def twenty_titled():
            popups.clear()
            popups.update(s.display.windows("运单详情"))
            return len(popups) >= 20
        try:
            wait_for("twenty pop-ups under their own title", twenty_titled, timeout=60)
        except AssertionError:
            pass
        check(len(popups) == 20, "%d pop-up windows open under their own title" % len(popups))
        loaded = len(server.find(path="/80417fahuo/popup.html"))
        check(loaded == 20, "%d pop-ups were loaded" % loaded)
        check(client.proc.poll() is None and s.display.windows("客服电话"), "the main window went away")


def test_an_empty_popup_its_opener_writes_into_shows_what_was_written(build_dir):
    # Print previews and exports: the page opens an empty window and writes
    # its document, at once, later, as markup, from a frame, into about:blank.
    # Each write shows in its pop-up, and the client lives on.
    write = ("function (w, tag) { w.document.write('<title>' + tag + '</title><p>' + tag + '-written</p>');"
             " w.document.close(); }")
    script = """
    var write = %(write)s;
    function look(w, tag) {
      setTimeout(function () { report('readback', tag + ':' + w.document.body.innerHTML); }, 500);
    }
    var ways = [
      function () { var w = window.open(''); write(w, 'now'); look(w, 'now'); },
      function () { var w = window.open('about:blank'); write(w, 'blank'); look(w, 'blank'); },
      function () { var w = window.open(''); setTimeout(function () { write(w, 'later'); look(w, 'later'); }, 400); },
      function () { var w = window.open(''); w.document.body.innerHTML = '<p>inner-written</p>'; look(w, 'inner'); },
      function () {
        var f = document.createElement('iframe');
        f.srcdoc = '<script>var w = window.open(""); (' + %(write_src)s + ')(w, "frame"); parent.look(w, "frame");<\\/script>';
        document.body.appendChild(f);
      },
    ];
    ways.forEach(function (way, i) { setTimeout(way, 300 * (i + 1)); });
    """ % {"write": write, "write_src": json.dumps(write)}
    with Session(build_dir, "popup-write") as s:
        server, client, win = s.launch(up=[0], start_script=script)
        got = wait_for("every pop-up's document read back", lambda: (
            lambda r: r if len(r) == 5 else None)([b["value"] for b in server.beacons("readback")]), timeout=60)
        want = ["%s:<p>%s-written</p>" % (t, t) for t in ("now", "blank", "later", "inner", "frame")]
        check(sorted(urllib.parse.unquote(v) for v in got) == sorted(want), "read back %r" % got)
        # What was written shows on the screen, and the client is still there.
        popup = wait_for("the pop-up written later", lambda: next(iter(s.display.windows("later")), None))
        text = s.display.copied(popup, "ctrl+a", "ctrl+c")
        check(text is not None and "later-written" in text, "the pop-up shows %r" % text)
        check(client.proc.poll() is None and s.display.windows("客服电话"), "the client ended: %s" % client.output_text())


if __name__ == "__main__":
    main([
        test_unreachable_address_shows_our_error_page,
        test_http_error_status_shows_the_servers_own_page,
        test_alert_is_a_box_captioned_tishi_and_the_script_goes_on,
        test_on_a_chinese_desktop_the_buttons_and_the_engine_speak_chinese,
        test_confirm_answers_true_for_ok_and_false_for_escape,
        test_prompt_uses_the_runtimes_own_dialog,
        test_right_click_shows_no_menu,
        test_crashed_renderer_is_reloaded_and_the_user_told,
        test_box_after_box_is_stopped_by_the_check_box,
        test_closing_the_window_works_while_a_page_raises_box_after_box,
        test_a_page_gets_at_most_twenty_popups_and_cannot_close_the_main_page,
        test_an_empty_popup_its_opener_writes_into_shows_what_was_written,
        test_a_dropped_page_comes_back_by_itself_and_with_the_keys,
        test_a_flapping_link_retries_a_failed_page_at_most_once_a_second,
        test_a_form_is_never_sent_again_without_the_users_word,
        test_a_popups_form_is_not_sent_again_without_the_users_word,
        test_a_box_while_the_user_is_in_another_program_asks_for_attention,
        test_the_platforms_notifications_reach_the_desktop_and_a_click_brings_the_window,
    ])
