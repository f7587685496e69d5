#!/usr/bin/env python3
"""Only the platform's own sites in the client: other sites reach the
desktop's browser (a stand-in xdg-open that writes down what it was asked),
an administrator's trusted site stays, and certificate errors are forgiven
for the platform's servers only."""
import json
import os
import subprocess

from harness import Session, admin_settings_wrapper, check, give_to_user, wait_for

PARTNER = "partner.example"


OPENER = """#!/usr/bin/python3 -I
# A stand-in for the desktop's opener: writes down its arguments and, beside
# them, what it got from the client: the descriptors it has open beyond the
# standard three, and the engine's variables.
import os, sys
fds = []
for fd in sorted(os.listdir("/proc/self/fd"), key=int):
    try:
        target = os.readlink("/proc/self/fd/" + fd)
    except OSError:
        continue  # the listing's own descriptor, closed by now
    if int(fd) > 2 and not target.startswith("/proc/"):
        fds.append(fd + "=" + target)
names = sorted(n for n in os.environ if n.startswith(("QTWEBENGINE", "QT_LOGGING_RULES", "QT_IM_MODULE")))
with open(%(folder)r + "/inherited.log", "a") as f:
    f.write(" ".join(fds) + "|" + " ".join(names) + "\\n")
with open(%(log)r, "a") as f:
    f.write(%(name)r + " " + " ".join(sys.argv[1:]) + "\\n")
"""


def desktop_opener(work):
    """A folder for PATH with xdg-open and xdg-email that write down their
    arguments, one call a line, and the file they write to. Beside it, in
    inherited.log, each call writes what it got from the client."""
    folder = os.path.join(work, "desktop-bin")
    os.makedirs(folder)
    log = os.path.join(folder, "opened.log")
    for name in ("xdg-open", "xdg-email"):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(OPENER % {"folder": folder, "log": log, "name": name})
        os.chmod(path, 0o755)
    give_to_user(folder)
    return folder, log


def inherited(log):
    """What each call of the desktop's opener got from the client."""
    with open(os.path.join(os.path.dirname(log), "inherited.log")) as f:
        return [line.rstrip("\n") for line in f]


def opened(log):
    """The addresses the desktop was asked to open, whichever of the two."""
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [line.rstrip("\n").split(" ", 1)[1] for line in f if line.endswith("\n")]


def test_other_sites_open_in_the_users_browser_only_for_the_user(build_dir):
    # First the page tries to reach the desktop by itself: a pop-up of another
    # site every 50 ms, frames with schemes no web page has (and a mail
    # address), and another site's blob: address sent to the top. None of it
    # may reach the desktop. Then each key of the user's takes one way out: a
    # pop-up of the platform's own, a pop-up, a link, a server's redirect and
    # an empty pop-up sent on, all to another site, and a mail address.
    script = """
    var flood = 0, timer = setInterval(function () {
      window.open('http://%(p)s/flood' + flood, '_blank');
      if (++flood === 40) { clearInterval(timer); report('flooded', flood); }
    }, 50);
    ['smb://fileserver/share', 'sftp://fileserver/x', 'ftp://fileserver/x', 'apt:vantor', 'vnc://desk',
     'ms-word:ofe|u|http://fileserver/a.doc', 'vantor-unknown:x', 'mailto:frame@%(p)s'].forEach(function (u) {
      var f = document.createElement('iframe'); f.src = u; document.body.appendChild(f);
    });
    var steps = [
      function () { window.open('/80417fahuo/popup.html', 'own', 'width=400,height=300'); },
      function () {
        // The engine closes a window it made once the client has refused it:
        // the page looks until it is closed, for 20 s at most.
        var w = window.open('http://%(p)s/popup', 'out'), since = Date.now();
        (function look() {
          if (w === null || w.closed || Date.now() - since > 20000)
            report('partner-popup', w === null ? 'null' : w.closed ? 'closed' : 'open');
          else
            setTimeout(look, 100);
        })();
      },
      function () { var a = document.createElement('a'); a.href = 'http://%(p)s/link'; document.body.appendChild(a); a.click(); },
      function () { var w = window.open('', 'empty', 'width=300,height=200'); w.location.href = 'http://%(p)s/from-empty'; },
      function () { location.href = 'mailto:ops@%(p)s?subject=waybill'; },
      function () { location.href = '/80417fahuo/redirect?to=' + encodeURIComponent('http://%(p)s/redirected'); },
    ];
    var done = 0;
    document.addEventListener('keydown', function (e) {
      if (e.key === ' ' && done < steps.length) { steps[done++](); report('step', done); }
    });
    """ % {"p": PARTNER}
    with Session(build_dir, "sites-out") as s:
        folder, log = desktop_opener(s.work)
        server = s.server([0], start_script=script)
        client = s.client()
        client.start(s.display, server.proxy, extra_env={"PATH": folder + ":" + os.environ["PATH"]})
        win = client.main_window(s.display)
        wait_for("the page's flood", lambda: server.beacons("flooded"), timeout=60)
        # Each step is sent once the page has reported the one before; the
        # last leaves the page for the server's redirect.
        for step in range(1, 7):
            check(s.display.key(win, "space"), "the main window went away")
            wait_for("step %d" % step, lambda: len(server.beacons("step")) >= step, timeout=30)
            if step == 1:
                # The platform's pop-up takes the keyboard as it shows: the
                # next key waits for it, so that it never goes to the pop-up.
                wait_for("the platform's pop-up", lambda: s.display.windows("运单详情"), timeout=30)
        want = ["http://%s/popup" % PARTNER, "http://%s/link" % PARTNER, "http://%s/redirected" % PARTNER,
                "http://%s/from-empty" % PARTNER, "mailto:ops@%s?subject=waybill" % PARTNER]
        calls = wait_for("the desktop asked to open every address",
                         lambda: (lambda c: c if len(c) >= len(want) else None)(opened(log)), timeout=30)
        # The flood's launches, had there been any, were asked for before
        # the user's and are in the log by now.
        check(sorted(calls) == sorted(want), "the desktop was asked for %r" % calls)
        # The user's programs start with nothing of the client's: no open
        # descriptor but the standard three, none of the engine's variables.
        got = inherited(log)
        check(len(got) == len(want) and all(line == "|" for line in got), "the opener inherited %r" % got)
        asked = [r["host"] + r["path"] for r in server.requests() if r["host"] == PARTNER]
        check(not asked, "the client itself asked the partner's site for %r" % asked)
        # The platform's own pop-up showed in the client; the empty one,
        # which had nothing of the platform's, is gone; the main window still
        # shows the start page, where the redirect had left it.
        check(server.beacons("popup-loaded"), "the platform's own pop-up did not load")
        # The engine makes the window before the client sees its address: the
        # page gets a window that is closed at once, never one left open.
        refused = wait_for("the page's look at its refused pop-up", lambda: server.beacons("partner-popup"), timeout=40)
        check([b["value"] for b in refused] in (["null"], ["closed"]), "the refused pop-up: %r" % refused)
        def others():
            return [t for t in s.display.windows("").values()
                    if t and "客服电话" not in t and t not in ("运单详情", "Openbox")]
        wait_for("the empty pop-ups to close", lambda: not others(), timeout=30)
        popups = list(s.display.windows("运单详情").values())
        check(popups == ["运单详情"], "pop-up windows left: %r" % popups)
        check(client.proc.poll() is None and s.display.windows("客服电话"), "the main window went away")
        starts = server.find(path="/80417fahuo/index.html")
        check(len(starts) == 1, "the start page was loaded %d times" % len(starts))


def test_another_sites_blob_never_shows_as_the_platform(build_dir):
    # A partner's frame (a page may frame any site) makes a page of its own
    # as a blob: address, opens it as a pop-up and sends the top window
    # there: neither shows, and the main window keeps the platform's page.
    blob_page = ("<script>fetch('http://%s/80417fahuo/beacon?ev=blob-ran&value=' + (window === top))</scr"
                 "ipt>" % PARTNER)
    frame = ("var u = URL.createObjectURL(new Blob([%s], {type: 'text/html'}));"
             "var w = window.open(u); report('blob-popup', w === null ? 'null' : 'made');"
             "try { top.location = u; } catch (e) {}"
             "report('blob-top', 'sent');" % json.dumps(blob_page).replace("</", "<\\/"))
    script = ("var f = document.createElement('iframe');"
              "f.src = 'http://%s/80417fahuo/page?js=' + encodeURIComponent(%s);"
              "document.body.appendChild(f);" % (PARTNER, json.dumps(frame).replace("</", "<\\/")))
    with Session(build_dir, "sites-blob") as s:
        server = s.server([0, PARTNER], start_script=script)
        client = s.client()
        client.start(s.display, server.proxy)
        win = client.main_window(s.display)
        wait_for("the frame's try at the top", lambda: server.beacons("blob-top"), timeout=60)
        # The refused pop-up's window is closed at once; the top window stays.
        wait_for("the blob pop-up to go", lambda: not [
            t for t in s.display.windows("").values() if t and "客服电话" not in t and t != "Openbox"], timeout=30)
        text = s.display.copied(win, "ctrl+a", "ctrl+c")
        check(text is not None and "欢迎使用" in text, "the main window shows %r" % text)
        check(not server.beacons("blob-ran"), "another site's blob: page ran in a window of the client: %r"
              % server.beacons("blob-ran"))
        check(client.proc.poll() is None and s.display.windows("客服电话"), "the main window went away")


def test_trusted_sites_stay_and_certificates_are_forgiven_for_the_platform_only(build_dir):
    with Session(build_dir, "sites-trusted") as s:
        platform = s.hosts[0]
        # The platform's start page opens the trusted partner's page, then
        # goes to its own https page, which goes on to the partner's.
        secure_partner = "https://%s/80417fahuo/page?js=report('partner-secure',1)" % PARTNER
        secure_own = "https://%s/80417fahuo/page?js=%s" % (
            platform, "report('secure-loaded',1);setTimeout(function(){location.href=%r},300);" % secure_partner)
        script = ("window.open('http://%s/80417fahuo/popup.html?trusted', 'partner', 'width=400,height=300');"
                  "setTimeout(function () { location.href = %r; }, 1500);" % (PARTNER, secure_own))
        server = s.server([0, PARTNER], start_script=script, tls=True)
        folder, log = desktop_opener(s.work)
        wrapper = admin_settings_wrapper(s.work, "[Sites]\nTrusted=%s\n" % PARTNER)
        client = s.client()
        client.start(s.display, server.proxy, wrapper=wrapper, extra_env={"PATH": folder + ":" + os.environ["PATH"]})
        win = client.main_window(s.display)
        wait_for("the trusted partner's pop-up in the client",
                 lambda: server.find(path="/80417fahuo/popup.html", host=PARTNER), timeout=60)
        wait_for("the platform's https page, certificate accepted", lambda: server.beacons("secure-loaded"),
                 timeout=60)
        text = wait_for("our page about the partner's certificate", lambda: (
            lambda t: t if "Failed to load URL https://%s/" % PARTNER in t else None)(
            s.display.copied(win, "ctrl+a", "ctrl+c", timeout=30)), timeout=60)
        check("ERR_CERT_AUTHORITY_INVALID" in text, "error page %r" % text)
        check(not server.beacons("partner-secure"), "the partner's page loaded over a refused certificate")
        check(not opened(log), "the desktop was asked to open %r" % opened(log))


if __name__ == "__main__":
    from harness import main
    main([
        test_other_sites_open_in_the_users_browser_only_for_the_user,
        test_another_sites_blob_never_shows_as_the_platform,
        test_trusted_sites_stay_and_certificates_are_forgiven_for_the_platform_only,
    ])
