"""A print server of the test's own: cupsd on a socket in the test's folder
(no network port), with two queues, "Office" (A4, the default) and "Label"
(100 x 150 mm in its PPD). Each job is passed on unchanged and kept as
jobs/<queue>-<job id>.pdf, so a test reads the paper each job was printed
on. Root only: cupsd runs its filters as the print system's user."""
import os
import re
import shutil
import signal
import subprocess
import time

from harness import wait_for

CUPSD_CONF = """LogLevel info
Listen {base}/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultShared No
PreserveJobHistory Yes
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
"""

CUPS_FILES_CONF = """ServerRoot {base}/root
StateDir {base}/state
CacheDir {base}/cache
RequestRoot {base}/spool
TempDir {base}/spool/tmp
ErrorLog {base}/log/error_log
AccessLog {base}/log/access_log
PageLog {base}/log/page_log
Printcap {base}/state/printcap
User lp
Group lp
SystemGroup root
FileDevice Yes
"""

# Keeps a copy of each job, complete before it gets its name, and passes the
# data on unchanged to the queue's file.
KEEP_JOB = """#!/bin/sh
set -e
dest="{base}/jobs/${{PRINTER}}-$1.pdf"
if [ -n "$6" ]; then cat -- "$6" > "$dest.part"; else cat > "$dest.part"; fi
cat -- "$dest.part"
mv -f -- "$dest.part" "$dest"
"""

PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "{pcname}"
*Manufacturer: "Test"
*Product: "({name})"
*ModelName: "Test {name}"
*ShortNickName: "Test {name}"
*NickName: "Test {name}"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/pdf application/pdf 0 {base}/filter/keep-job"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: {key}
*PageSize {key}/{text}: "<</PageSize[{wi} {hi}]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: {key}
*PageRegion {key}/{text}: "<</PageSize[{wi} {hi}]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: {key}
*ImageableArea {key}/{text}: "0 0 {w} {h}"
*DefaultPaperDimension: {key}
*PaperDimension {key}/{text}: "{w} {h}"
"""

QUEUES = {
    "Office": dict(pcname="OFFICE.PPD", key="A4", text="A4", wi=595, hi=842, w="595", h="842"),
    "Label": dict(pcname="LABEL.PPD", key="w283h425", text="100x150mm", wi=283, hi=425, w="283.46", h="425.2"),
}


class PrivateCups:
    def __init__(self, base):
        self.base = base
        self.socket = os.path.join(base, "cups.sock")
        self.proc = None

    def run(self, *args):
        return subprocess.run(args, env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "CUPS_SERVER": self.socket},
                              capture_output=True, text=True, timeout=30)

    def start(self):
        for folder in ("root", "state", "cache", "spool/tmp", "log", "out", "jobs", "filter"):
            os.makedirs(os.path.join(self.base, folder), exist_ok=True)
        # The print system's user and the client's reach the socket and the jobs.
        for folder in (self.base, os.path.join(self.base, "out"), os.path.join(self.base, "jobs"),
                       os.path.join(self.base, "filter")):
            os.chmod(folder, 0o755)
        shutil.chown(os.path.join(self.base, "jobs"), "lp", "lp")
        for name, text in (("root/cupsd.conf", CUPSD_CONF), ("root/cups-files.conf", CUPS_FILES_CONF),
                           ("filter/keep-job", KEEP_JOB)):
            with open(os.path.join(self.base, name), "w") as f:
                f.write(text.format(base=self.base))
        os.chmod(os.path.join(self.base, "filter", "keep-job"), 0o755)
        self.proc = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(self.base, "root/cupsd.conf"),
                                      "-s", os.path.join(self.base, "root/cups-files.conf")],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def ready():
            if self.proc.poll() is not None:
                raise AssertionError("cupsd ended at its start")
            return "scheduler is running" in self.run("lpstat", "-r").stdout
        wait_for("the print server", ready, timeout=30)
        for name, fields in QUEUES.items():
            ppd = os.path.join(self.base, name.lower() + ".ppd")
            with open(ppd, "w") as f:
                f.write(PPD.format(base=self.base, name=name, **fields))
            added = self.run("lpadmin", "-p", name, "-E", "-v", "file://%s/out/%s" % (self.base, name.lower()),
                             "-P", ppd, "-o", "printer-is-shared=false")
            if added.returncode != 0:
                raise AssertionError("queue %s: %s" % (name, added.stderr))
        self.run("lpadmin", "-d", "Office")
        return self

    def remove(self, queue):
        self.run("lpadmin", "-x", queue)

    def jobs(self):
        """The jobs printed so far, in order: [(queue, file)]."""
        found = []
        for name in os.listdir(os.path.join(self.base, "jobs")):
            m = re.match(r"(\w+)-(\d+)\.pdf$", name)
            if m:
                found.append((int(m.group(2)), m.group(1), os.path.join(self.base, "jobs", name)))
        return [(queue, path) for _, queue, path in sorted(found)]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)


def paper_mm(pdf):
    """The first page's size in millimetres, as pdfinfo reads it."""
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=30).stdout
    m = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", out, re.M)
    return (float(m.group(1)) * 25.4 / 72, float(m.group(2)) * 25.4 / 72) if m else None
