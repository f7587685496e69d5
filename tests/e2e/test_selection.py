#!/usr/bin/env python3
"""Server selection end to end: the remembered host, the draws, and the messages."""
import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

from harness import (AS_USER, private_bus, HEALTH, USER, Session, StandIn, admin_settings_wrapper, check, main, read_login_entry, scramble, seccomp_modes,
                     give_to_user, unscramble, user_folder, wait_for)

START = "/80417fahuo/index.html"
PRIVATE_NETWORK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "private_network.py")



def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def test_first_start_remembers_the_host_and_the_next_start_probes_only_it(build_dir):
    with Session(build_dir, "remember") as s:
        server, client, win = s.launch(up=[1])
        wait_for("the start page", lambda: server.beacons("loaded"))
        entry = read_login_entry(client.config)
        check(entry is not None and unscramble(entry) == s.hosts[1], "entry %r" % entry)
        check(len(entry) == 2 * len(s.hosts[1]) and entry.isupper(), "entry %r" % entry)
        before = file_bytes(client.config)
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")

        probes = len(server.find(path=HEALTH))
        client.start(s.display, server.proxy)
        client.main_window(s.display)
        wait_for("the second start page", lambda: len(server.beacons("loaded")) >= 2)
        second = server.find(path=HEALTH)[probes:]
        check([r["host"] for r in second] == [s.hosts[1]], "second start probed %r" % [r["host"] for r in second])
        check(file_bytes(client.config) == before, "the file changed although the remembered host answered")


def test_all_hosts_down_shows_the_splash_then_the_message_and_exits_0(build_dir):
    with Session(build_dir, "all-down") as s:
        server = s.server(up=[])
        client = s.client()
        with open(client.config, "wb") as f:
            f.write(b"; kept\r\n[System]\r\nloginurl=" + scramble("old.vantor.example").encode() + b"\r\n")
        before = file_bytes(client.config)
        client.start(s.display, server.proxy)
        wait_for("the splash window", lambda: s.display.windows("Vantor"), timeout=30)
        box = s.display.wait_box(timeout=60)
        elapsed = time.monotonic() - client.started
        text = s.display.box_text(box)
        check("无法连接服务器,请检查网络!" in text, "box said %r" % text)
        check(not s.display.windows("客服电话"), "the main window was shown")
        probes = server.find(path=HEALTH)
        check(len(probes) == 11 and probes[0]["host"] == "old.vantor.example",
              "%d probes (remembered host + 10 draws)" % len(probes))
        s.display.key(box, "Return")
        check(client.wait_exit(10) == 0, "exit code")
        check(file_bytes(client.config) == before, "the configuration file changed")
        print("all hosts down: message after %.1f s" % elapsed)


def network_namespace_wrapper():
    for wrapper in (["unshare", "-n"], ["unshare", "-rn"]):
        if subprocess.run(wrapper + ["true"], capture_output=True).returncode == 0:
            return wrapper
    return None


def test_no_network_tells_the_user_before_any_request(build_dir):
    wrapper = network_namespace_wrapper()
    if wrapper is None:
        print("SKIP no network namespace available")
        return
    # A network namespace with no interface up. With no proxy anywhere that is
    # no network; with one the desktop's settings name, the proxy is the way
    # out, so it is tried (here it cannot answer) before the user is told.
    gnome = ("[system/proxy]\nmode='manual'\n\n[system/proxy/http]\nhost='127.0.0.1'\nport=%d\n",
             {"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME"})
    for proxy, told in ((None, "无法连接服务器,请检查网络连接!"), (gnome, "无法连接服务器,请检查网络!")):
        with Session(build_dir, "no-network") as s:
            server = s.server(up=[0, 1, 2])
            client = s.client()
            extra = {}
            if proxy:
                config = os.path.join(client.home, ".config")
                os.makedirs(os.path.join(config, "glib-2.0", "settings"))
                with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
                    f.write(proxy[0] % server.port)
                extra = dict(proxy[1], XDG_CONFIG_HOME=config)
            client.start(s.display, None, wrapper=wrapper, extra_env=extra)
            box = s.display.wait_box(timeout=60)
            text = s.display.box_text(box)
            check(told in text, "%s: box said %r" % ("the desktop's proxy" if proxy else "no proxy", text))
            s.display.key(box, "Return")
            check(client.wait_exit(10) == 0, "exit code")
            check(server.requests() == [], "requests were sent: %r" % server.requests())
            check(not os.path.exists(client.config), "a configuration file was written")


def private_network_wrapper():
    """unshare into a network and mount namespace of the test's own (as
    root, or as a user through a user namespace); None where neither works."""
    for wrapper in (["unshare", "--net", "--mount", "--propagation", "private"],
                    ["unshare", "--map-root-user", "--net", "--mount", "--propagation", "private"]):
        if subprocess.run(wrapper + ["true"], capture_output=True).returncode == 0:
            return wrapper
    return None


def bare_view_start(s, wrapper, build_dir, log_name):
    """Seconds until a bare Qt WebEngine view, started as the user in a
    private network like the client's, has loaded the start page."""
    log = os.path.join(s.work, log_name)
    profile = os.path.join(s.work, "floor-profile")
    os.makedirs(profile)
    give_to_user(profile)
    setup = [sys.executable, PRIVATE_NETWORK, "--hosts", ",".join(s.hosts), "--log", log, "--lifetime", "120", "--"]
    started = time.monotonic()
    view = subprocess.Popen(wrapper + setup + list(AS_USER) + [
        os.path.join(build_dir, "tests", "vantor_bench_floor"), "http://%s%s" % (s.hosts[0], START), profile],
        env=dict(s.display.env, HOME=profile, LANG="C.UTF-8"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    try:
        server = StandIn.reading(log)
        wait_for("the bare view's start page", lambda: server.beacons("loaded"), timeout=90)
        return time.monotonic() - started
    finally:
        os.killpg(view.pid, signal.SIGTERM)
        view.wait(30)


def test_a_silent_first_name_server_slows_the_start_but_never_stops_it(build_dir):
    wrapper = private_network_wrapper()
    check(wrapper is not None, "no private network namespace here")
    # A desk whose first name server never answers and whose second does; then
    # one where none answers. No proxy: the client looks the names up itself.
    for answering in (True, False):
        with Session(build_dir, "name-servers") as s:
            log = os.path.join(s.work, "private-requests.log")
            client = s.client()
            setup = [sys.executable, PRIVATE_NETWORK, "--hosts", ",".join(s.hosts), "--log", log, "--lifetime",
                     "240"] + ([] if answering else ["--no-answer"]) + ["--"]
            client.start(s.display, None, wrapper=wrapper + setup)
            server = StandIn.reading(log)
            if answering:
                wait_for("the start page", lambda: server.beacons("loaded"), timeout=90)
                took = time.monotonic() - client.started
                page = server.find(path=START)[0]
                check(page["line"].startswith("GET %s " % START) and page["host"] in s.hosts,
                      "the start page was asked for as %r" % page["line"])
                s.display.key(client.main_window(s.display), "alt+F4")
                check(client.wait_exit(15) == 0, "exit code")
                # Beside it, the bare engine on the same desk: a ratio to read,
                # never a bound (figures are the benchmark's).
                floor = bare_view_start(s, wrapper, build_dir, "floor-requests.log")
                print("first name server silent: start page shown after %.1f s, a bare engine view's after %.1f s "
                      "(%.2f x)" % (took, floor, took / floor))
                continue
            else:
                # The bound stated: 12 s for the look-ups + 11 probes x 2.5 s + 5 s of pauses.
                box = s.display.wait_box(timeout=44.5 + 30)
                took = time.monotonic() - client.started
                text = s.display.box_text(box)
                check("无法连接服务器,请检查网络!" in text, "box said %r" % text)
                asked = server.requests()
                check(not asked, "requests reached the server: %r" % asked)
                print("no name server answering: told after %.1f s" % took)
                s.display.key(box, "Return")
            check(client.wait_exit(15) == 0, "exit code")


def test_the_administrators_hosts_and_preset_replace_the_built_in_ones(build_dir):
    desk = ["a.desk-servers.example", "b.desk-backup.example", "c.desk-backup.example"]
    with Session(build_dir, "admin-hosts") as s:
        # The preset does not answer: the draws among the administrator's
        # hosts find the one that does, and the user remembers it.
        server = s.server(up=[desk[1]] + s.hosts)
        wrapper = admin_settings_wrapper(
            s.work, "[Servers]\nHosts=%s\nRememberedHost=%s\n" % (";".join(desk), desk[2]))
        client = s.client()
        client.start(s.display, server.proxy, wrapper=wrapper)
        client.main_window(s.display)
        wait_for("the start page", lambda: server.beacons("loaded"))
        start = server.find(path="/80417fahuo/index.html")
        check([r["host"] for r in start] == [desk[1]], "the start page came from %r" % [r["host"] for r in start])
        probed = [r["host"] for r in server.find(path=HEALTH)]
        check(probed[0] == desk[2] and set(probed) <= set(desk), "probed %r" % probed)
        entry = read_login_entry(client.config)
        check(entry is not None and unscramble(entry) == desk[1], "the user's entry %r" % entry)
        client.kill()

        # The same file, once anyone may write it, or once it is a user's, is
        # no administrator's word: ignored, and the report says why.
        ini = os.path.join(s.work, "etc-upper", "vantor", "vantor.ini")
        for change, why in ((lambda: os.chmod(ini, 0o666), "writable by others than root"),
                            (lambda: (os.chmod(ini, 0o644), os.chown(ini, 1000, 1000)), "owned by user 1000")):
            change()
            report = subprocess.run(wrapper + [client.exe, "--report"],
                                    env=dict(os.environ, HOME=client.home, http_proxy=server.proxy),
                                    capture_output=True, text=True, timeout=120)
            admin = [l for l in report.stdout.splitlines() if "vantor.ini" in l]
            check(len(admin) == 1 and "ignored: " + why in admin[0], "the report said %r" % admin)
            asked = [l for l in report.stdout.splitlines() if l.startswith("health") and "candidate" in l]
            check(len(asked) == 3 and all(h in " ".join(asked) for h in s.hosts) and not any(
                d in " ".join(asked) for d in desk), "the report asked %r" % asked)

        # One host is enough; an entry with a port is refused, by its place.
        os.chown(ini, 0, 0)
        with open(ini, "w") as f:
            f.write("[Servers]\nHosts=%s;%s:8080\n" % (desk[0], desk[1]))
        report = subprocess.run(wrapper + [client.exe, "--report"],
                                env=dict(os.environ, HOME=client.home, http_proxy=server.proxy),
                                capture_output=True, text=True, timeout=120)
        refused = [l for l in report.stdout.splitlines() if "refused" in l]
        check(len(refused) == 1 and "Hosts entry 2: has a port" in refused[0] and desk[1] not in refused[0],
              "the report said %r" % refused)
        asked = [l.split()[1] for l in report.stdout.splitlines() if l.startswith("health") and "candidate" in l]
        check(asked == [desk[0]] * 3, "the report asked %r" % asked)


def test_the_report_tells_the_help_desk_how_the_desk_stands_and_changes_nothing(build_dir):
    with Session(build_dir, "report") as s:
        server = s.server(up=[0], down=[s.hosts[2]])  # hosts[1] drops its connections
        client = s.client()  # installed by root: the user may not write beside the program
        with open(client.config, "w") as f:
            f.write("[System]\r\nloginurl=%s\r\n" % scramble(s.hosts[0]))
        give_to_user(client.home)
        # A password typed as it is, with characters an address cannot hold.
        env = dict(os.environ, HOME=client.home, http_proxy="http://user:s#e/c@ret@127.0.0.1:%d" % server.port,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for k in ("DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "no_proxy", "NO_PROXY"):
            env.pop(k, None)

        def snapshot():
            return sorted((os.path.relpath(os.path.join(d, n), s.work), os.stat(os.path.join(d, n)).st_mtime_ns)
                          for d, dirs, files in os.walk(s.work) for n in dirs + files
                          if not n.startswith("requests-"))
        before = snapshot()
        report = subprocess.run(list(AS_USER) + [client.exe, "--report"], env=env, capture_output=True, text=True,
                                timeout=120)
        lines = report.stdout.splitlines()
        names = [l[:16].strip() for l in lines]
        check(report.returncode == 0, "exit code %d: %s" % (report.returncode, report.stderr))
        for name in ("client", "engine", "system", "sandbox", "drawing", "display", "locale", "input method",
                     "remembered host", "profile", "free space"):
            check(names.count(name) == 1, "%r lines: %d in\n%s" % (name, names.count(name), report.stdout))
        value = {n: l[16:] for n, l in zip(names, lines)}
        check(value["client"] == "1.0.0.1" and "Chromium" in value["engine"], report.stdout)
        check(value["sandbox"] == ("on" if USER else value["sandbox"]), "sandbox: %r" % value["sandbox"])
        check(value["remembered host"] == s.hosts[0] + " (remembered)", report.stdout)
        files = [l[16:] for n, l in zip(names, lines) if n == "file"]
        check(len(files) == 3 and "(present)" in files[0] and client.config in files[0]
              and ("may not write" not in files[1] or not USER) and "vantor.ini" in files[2], "files %r" % files)
        health = [l[16:] for n, l in zip(names, lines) if n == "health"]
        check(len(health) == 4, "health lines %r" % health)
        route = "proxy 127.0.0.1:%d" % server.port
        want = [(s.hosts[0], "remembered", "answered"), (s.hosts[0], "candidate", "answered"),
                (s.hosts[1], "candidate", "connection closed without a reply"),
                (s.hosts[2], "candidate", "replied something else: ")]
        for line, (host, role, result) in zip(health, want):
            check(re.match(r"%s \(%s, %s\), \d+ ms: %s" % tuple(map(re.escape, (host, role, route, result))), line),
                  "health line %r" % line)
        check("维护中" in health[3], "health %r" % health)
        check("ret" not in report.stdout and "user" not in report.stdout.replace("/home/", ""),
              "the proxy's login was printed:\n" + report.stdout)
        check(snapshot() == before, "the report changed files")

        # No host answering: exit code 1.
        server.switch(s.hosts[0], False)
        none = subprocess.run(list(AS_USER) + [client.exe, "--report"], env=env, capture_output=True, text=True,
                              timeout=120)
        check(none.returncode == 1 and "answered" not in none.stdout.replace("remembered", ""),
              "with no server: %d\n%s" % (none.returncode, none.stdout))
        print(report.stdout)

        # On a Chinese desktop the help desk hears it in Chinese.
        chinese = subprocess.run(list(AS_USER) + [client.exe, "--report"], env=dict(env, LANG="zh_CN.UTF-8", LC_ALL=""),
                                 capture_output=True, text=True, timeout=120)
        check(chinese.stdout.startswith("客户端：1.0.0.1\n") and "服务器检测：%s (remembered" % s.hosts[0] in chinese.stdout
              and "连接被关闭，没有应答" in chinese.stdout, "the report in Chinese:\n" + chinese.stdout)

        # A remembered entry that carries a login is never printed.
        with open(client.config, "w") as f:
            f.write("[System]\r\nloginurl=%s\r\n" % scramble("alice:S3cretPw@" + s.hosts[0]))
        odd = subprocess.run(list(AS_USER) + [client.exe, "--report"], env=env, capture_output=True, text=True,
                             timeout=120)
        check("S3cretPw" not in odd.stdout and "alice" not in odd.stdout
              and "(not a bare host name: not shown) (remembered)" in odd.stdout, odd.stdout)


def test_check_host_command(build_dir):
    with Session(build_dir, "check-host") as s:
        server = s.server(up=[2])
        exe = os.path.join(build_dir, "vantor")
        env = dict(os.environ, http_proxy=server.proxy)
        env.pop("DISPLAY", None)
        ok = subprocess.run([exe, "--check-host", s.hosts[2]], env=env, capture_output=True, text=True, timeout=30)
        check(ok.returncode == 0 and ok.stdout.strip() == "TestOK", "check of an answering host: %r" % (ok,))
        bad = subprocess.run([exe, "--check-host", s.hosts[0]], env=env, capture_output=True, text=True, timeout=30)
        check(bad.returncode == 1 and bad.stdout.startswith('{"status":"500"'), "check of a silent host: %r" % (bad,))
        # The client's and the engine's versions, for the help desk.
        version = subprocess.run([exe, "--version"], env=env, capture_output=True, text=True, timeout=30)
        lines = version.stdout.splitlines()
        check(version.returncode == 0 and len(lines) == 2 and lines[0] == "vantor 1.0.0.1"
              and re.match(r"^Qt WebEngine 6\.\d+\.\d+ \(Chromium \d+\.\d+\.\d+\.\d+\)$", lines[1]),
              "vantor --version: %r" % (version,))
        # Help and a wrong call answer on the terminal; none opens the client
        # (there is no display here: an attempt would fail otherwise).
        for args, code, out, err in ((["--help"], 0, "usage: vantor", ""), (["-h"], 0, "usage: vantor", ""),
                                     (["--hlep"], 2, "", "unknown option '--hlep'"),
                                     (["--report", "x"], 2, "", "unknown option '--report'"),
                                     (["https://elsewhere.example/"], 2, "", "unknown option")):
            got = subprocess.run([exe] + args, env=env, capture_output=True, text=True, timeout=30)
            check(got.returncode == code and got.stdout.startswith(out) and err in got.stderr
                  and got.stderr.count("\n") == (1 if err else 0), "vantor %s: %r" % (" ".join(args), got))



def test_a_proxy_that_wants_a_password_gets_the_one_in_the_variable_or_the_one_the_user_types(build_dir):
    login = "clerk:p@ss/w#rd"
    with Session(build_dir, "proxy-login") as s:
        server = s.server(up=[0, 2], proxy_login=login)
        client = s.client()
        written = server.proxy.replace("http://", "http://clerk:%s@" % urllib.parse.quote("p@ss/w#rd", safe=""))
        client.start(s.display, written)
        win = client.main_window(s.display)
        wait_for("the start page through the proxy", lambda: server.beacons("loaded"), timeout=60)
        sent = base64.b64encode(login.encode()).decode()
        pages = server.find(path="/80417fahuo/index.html")
        check(pages and all(dict(r["headers"]).get("Proxy-Authorization") == "Basic " + sent
                            for r in pages if r["status"] == 200),
              "the start page's requests: %r" % [(r["status"], dict(r["headers"]).get("Proxy-Authorization"))
                                                 for r in pages])
        refusals = [r for r in server.requests() if r["status"] == 407]
        check(len(refusals) <= 2, "the proxy refused %d requests: %r" % (len(refusals), [r["line"] for r in refusals]))

        # The password is changed at the proxy: the engine tries the one it
        # has a few times, then asks the user over the window; cancelled, it
        # stops at once, and our page says why.
        server.proxy_login("clerk:changed")
        before = len(server.requests())
        check(s.display.key(win, "F5"), "the window is gone")
        box = s.display.wait_box(timeout=60)
        check(s.display.key(box, "Escape"), "the login box went away by itself")

        def error_page():
            text = s.display.copied(win, "ctrl+a", "ctrl+c", timeout=30)
            return text if "Failed to load URL" in text else None
        text = wait_for("our page about the proxy", error_page, timeout=60)
        check("no user name and password was given" in text and "p@ss" not in text, "the page says %r" % text)
        refused = [r for r in server.requests()[before:] if r["status"] == 407]
        check(1 <= len(refused) <= 5, "after the change the proxy refused %d requests" % len(refused))
        s.display.key(win, "alt+F4")
        check(client.wait_exit(15) == 0, "exit code after closing")

        # Started with the old password, the probe is refused once and the
        # user is asked; what they type serves the search and the pages,
        # which do not ask again.
        probes = len(server.find(path=HEALTH))
        again = s.client()
        again.start(s.display, written)
        box = s.display.wait_box(timeout=60)
        check(len(server.find(path=HEALTH)) - probes == 1, "probes before the box: %d"
              % (len(server.find(path=HEALTH)) - probes))
        before, loaded = len(server.requests()), len(server.beacons("loaded"))
        check(s.display.type_text(box, "clerk"), "the login box went away by itself")
        check(s.display.key(box, "Tab"), "the login box went away by itself")
        check(s.display.type_text(box, "changed"), "the login box went away by itself")
        check(s.display.key(box, "Return"), "the login box went away by itself")
        win = again.main_window(s.display)
        wait_for("the start page with the typed login", lambda: len(server.beacons("loaded")) > loaded, timeout=60)
        # The engine sends no login before the proxy asks for one: one
        # refusal, answered without a box.
        typed = "Basic " + base64.b64encode(b"clerk:changed").decode()
        asked = server.requests()[before:]
        check(all(dict(r["headers"]).get("Proxy-Authorization") == typed for r in asked if r["status"] == 200)
              and len([r for r in asked if r["status"] == 407]) <= 1,
              "after the box: %r" % [(r["status"], r["line"]) for r in asked])
        check(not [w for w, t in s.display.windows("提示").items() if t == "提示"], "a second box came")
        s.display.key(win, "alt+F4")
        check(again.wait_exit(15) == 0, "exit code after closing")

        # No login anywhere, and the box cancelled: the user is told it is
        # the proxy's login, not that the network is down.
        third = s.client()
        third.start(s.display, server.proxy)
        box = s.display.wait_box(timeout=60)
        check(s.display.key(box, "Escape"), "the login box went away by itself")
        told = wait_for("the message", lambda: next((w for w, t in s.display.windows("提示").items()
                                                      if t == "提示" and w != box), None), timeout=30)
        text = s.display.box_text(told)
        check("代理服务器需要用户名和密码" in text, "box said %r" % text)
        s.display.key(told, "Return")
        check(third.wait_exit(10) == 0, "exit code after the message")


def test_the_desktops_own_proxy_settings_serve_the_search_the_pages_and_the_report(build_dir):
    # No proxy variable at all: the desktop's settings name the proxy, or the
    # address of a script that does, and the platform's hosts are reachable
    # only through it. GNOME's in GLib's key-file settings, as gsettings
    # writes them there (it keeps /org/gnome/ implied); KDE's in kioslaverc,
    # the port after a space as its dialog writes it. On GNOME the desktop's
    # resolver runs a script in its helper on the session bus.
    pac = "http://127.0.0.1:%d/80417fahuo/proxy.pac"
    desktops = [
        ("ubuntu:GNOME", "glib-2.0/settings/keyfile",
         "[system/proxy]\nmode='manual'\nignore-hosts=['localhost', '127.0.0.0/8', '::1']\n\n"
         "[system/proxy/http]\nhost='127.0.0.1'\nport=%d\n", {"GSETTINGS_BACKEND": "keyfile"}),
        ("ubuntu:GNOME", "glib-2.0/settings/keyfile", "[system/proxy]\nmode='auto'\nautoconfig-url='" + pac + "'\n",
         {"GSETTINGS_BACKEND": "keyfile"}),
        ("KDE", "kioslaverc",
         "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 %d\nNoProxyFor=localhost,127.0.0.0/8\n", {}),
        ("KDE", "kioslaverc", "[Proxy Settings]\nProxyType=2\nProxy Config Script=" + pac + "\n", {}),
        # No desktop's settings: the script's address in the variable.
        ("", None, "", {"auto_proxy": pac}),
    ]
    for current, name, text, more in desktops:
        with Session(build_dir, "desktop-proxy") as s:
            server = s.server(up=[0, 2])
            client = s.client()
            config = os.path.join(client.home, ".config")
            if name:
                os.makedirs(os.path.dirname(os.path.join(config, name)), exist_ok=True)
                with open(os.path.join(config, name), "w") as f:
                    f.write(text % server.port)
            more = {k: v % server.port if "%d" in v else v for k, v in more.items()}
            bus, address = private_bus(s.work)
            runner = subprocess.Popen(list(AS_USER) + ["/usr/libexec/glib-pacrunner"],
                                      env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                desktop = dict(more, XDG_CURRENT_DESKTOP=current, XDG_CONFIG_HOME=config,
                               DBUS_SESSION_BUS_ADDRESS=address)
                what = "%s's %s" % (current or "the variables", "script" if "pac" in text + str(more) else "proxy")
                client.start(s.display, None, extra_env=desktop)
                client.main_window(s.display)
                wait_for("the start page through " + what, lambda: server.beacons("loaded"), timeout=60)
                check(server.find(path=HEALTH), "the search did not go through " + what)

                env = dict(os.environ, HOME=client.home, LANG="C.UTF-8", LC_ALL="C.UTF-8", **desktop)
                for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                          "no_proxy", "NO_PROXY", "DISPLAY"):
                    env.pop(k, None)
                report = subprocess.run(list(AS_USER) + [client.exe, "--report"], env=env, capture_output=True,
                                        text=True, timeout=120)
                answered = [l for l in report.stdout.splitlines()
                            if l.startswith("health") and "proxy 127.0.0.1:%d" % server.port in l
                            and l.endswith(": answered")]
                check(report.returncode == 0 and answered, "%s, the report:\n%s" % (what, report.stdout))
            finally:
                runner.terminate()
                runner.wait(10)
                bus.terminate()
                bus.wait(10)


def test_a_remembered_entry_with_a_user_part_is_replaced_and_never_sends_credentials(build_dir):
    with Session(build_dir, "user-at-host") as s:
        bad = "user:secret@" + s.hosts[0]
        server = s.server(up=[0, 1, 2])
        client = s.client()
        with open(client.config, "wb") as f:
            f.write(b"[System]\r\nloginurl=" + scramble(bad).encode() + b"\r\n")
        client.start(s.display, server.proxy)
        client.main_window(s.display)
        wait_for("the start page", lambda: server.beacons("loaded"))
        entry = read_login_entry(client.config)
        check(entry is not None and unscramble(entry) in s.hosts, "entry now %r" % (entry and unscramble(entry)))
        for r in server.requests():
            names = [k.lower() for k, _ in r["headers"]]
            check("authorization" not in names, "a request carried credentials: %s" % r["line"])


def test_installed_for_everyone_an_ordinary_user_gets_the_sandbox_and_a_file_of_their_own(build_dir):
    with Session(build_dir, "installed") as s:
        server = s.server(up=[0, 2])
        client = s.client()
        # Installed by root: the user may run the program but not write beside it.
        os.chmod(client.dir, 0o755)
        user_config = os.path.join(client.home, ".config", "vantor", "qzcfg.dat")
        before = sorted(os.listdir(client.dir))

        client.start(s.display, server.proxy, installed_by_root=True)
        win = client.main_window(s.display)
        wait_for("the start page", lambda: server.beacons("loaded"))
        # The renderer runs in the engine's sandbox: seccomp filter mode.
        wait_for("a sandboxed renderer", lambda: 2 in seccomp_modes(client.proc.pid), timeout=30)
        entry = read_login_entry(user_config)
        check(entry is not None and unscramble(entry) in (s.hosts[0], s.hosts[2]), "user's entry %r" % entry)
        check(os.stat(os.path.dirname(user_config)).st_mode & 0o777 == 0o700, "the user's folder is not private")
        check(os.stat(user_config).st_uid == (USER if USER is not None else os.getuid()), "the user's file belongs to someone else")
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")
        check(sorted(f for f in os.listdir(client.dir) if not f.startswith("output-")) ==
              [f for f in before if not f.startswith("output-")], "the install folder changed")

        # The second start probes only the host the user's file remembers.
        probes = len(server.find(path=HEALTH))
        client.start(s.display, server.proxy, installed_by_root=True)
        win = client.main_window(s.display)
        wait_for("the second start page", lambda: len(server.beacons("loaded")) >= 2)
        check([r["host"] for r in server.find(path=HEALTH)[probes:]] == [unscramble(entry)], "second start probed more")
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")

        # An administrator's file beside the program presets the host for a
        # user who has none of their own yet.
        with open(client.config, "w") as f:
            f.write("[System]\nloginurl=%s\n" % scramble(s.hosts[2]))
        os.chmod(client.config, 0o644)
        other_home = os.path.join(s.work, "other-home")
        user_folder(other_home)
        probes = len(server.find(path=HEALTH))
        client.start(s.display, server.proxy, extra_env={"HOME": other_home,
                                                         "XDG_DATA_HOME": os.path.join(other_home, "data")},
                     installed_by_root=True)
        win = client.main_window(s.display)
        wait_for("the third start page", lambda: len(server.beacons("loaded")) >= 3)
        check([r["host"] for r in server.find(path=HEALTH)[probes:]] == [s.hosts[2]],
              "the administrator's host was not tried first")
        check(not os.path.exists(os.path.join(other_home, ".config", "vantor", "qzcfg.dat")),
              "a host that answered was written again")
        s.display.key(win, "alt+F4")
        check(client.wait_exit(10) == 0, "exit code")


if __name__ == "__main__":
    main([
        test_first_start_remembers_the_host_and_the_next_start_probes_only_it,
        test_a_remembered_entry_with_a_user_part_is_replaced_and_never_sends_credentials,
        test_all_hosts_down_shows_the_splash_then_the_message_and_exits_0,
        test_no_network_tells_the_user_before_any_request,
        test_check_host_command,
        test_the_administrators_hosts_and_preset_replace_the_built_in_ones,
        test_the_report_tells_the_help_desk_how_the_desk_stands_and_changes_nothing,
        test_a_proxy_that_wants_a_password_gets_the_one_in_the_variable_or_the_one_the_user_types,
        test_the_desktops_own_proxy_settings_serve_the_search_the_pages_and_the_report,
        test_a_silent_first_name_server_slows_the_start_but_never_stops_it,
        test_installed_for_everyone_an_ordinary_user_gets_the_sandbox_and_a_file_of_their_own,
    ])
