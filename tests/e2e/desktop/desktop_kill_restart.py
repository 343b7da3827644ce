#!/usr/bin/python3
"""A connected program killed with SIGKILL, with Debian's v2ray as its core, then started again over
the same folders: the system proxy is off, the old core is gone, and the folders hold only complete
files. The stack is the test's own (scripts/launch would end the left-over core itself and remove
the folders): a session bus with an unlocked keyring, the demo panel, its two v2ray nodes.

    desktop_kill_restart.py <repository> <build folder>
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_session as ds  # noqa: E402
from desktop_session import StepFailed, wait_until  # noqa: E402

EMAIL = "demo@quorvi.test"
PASSWORD = "demo-pass"
# Set while a known fault keeps the check from passing: it then reports and passes.
EXPECTED_TO_FAIL = False


class Program:
    def __init__(self, desktop, build, home, origin):
        self.desktop = desktop
        self.build = build
        self.home = home
        self.origin = origin
        self.process = None
        self.cores = []

    def start(self, name):
        env = dict(self.desktop.env)
        env.update({"HOME": self.home, "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"), "LANG": "zh_CN.UTF-8",
                    "QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        log = open(os.path.join(self.desktop.work, name + ".log"), "w")
        self.process = subprocess.Popen([os.path.join(self.build, "bin", "QuorviCloud"),
                                         "--local-origin=" + self.origin], env=env, stdout=log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        return self.process.pid

    def app_support(self):
        base = os.path.join(self.home, ".local", "share")
        for root, dirs, files in os.walk(base):
            if "preferences.json" in files or "system-proxy.json" in files:
                return root
        return None

    def proxy(self):
        folder = self.app_support()
        try:
            with open(os.path.join(folder, "system-proxy.json")) as f:
                return json.load(f)
        except (TypeError, OSError, ValueError):
            return None


def start(desktop, name, argv, env=None, stdin_text=None):
    log = open(os.path.join(desktop.work, name + ".log"), "w")
    p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env or desktop.env, start_new_session=True,
                         stdin=subprocess.PIPE if stdin_text is not None else subprocess.DEVNULL)
    if stdin_text is not None:
        p.stdin.write(stdin_text.encode())
        p.stdin.close()
    log.close()
    desktop.processes.append(p)
    return p


def run(repo, build):
    work = tempfile.mkdtemp(prefix="e2e-kill-")
    desktop = ds.Desktop(work).open()
    program = None
    a = None
    try:
        keyring = os.path.join(work, "keyring")
        os.makedirs(keyring)
        start(desktop, "keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
              env=dict(desktop.env, HOME=keyring, XDG_DATA_HOME=keyring), stdin_text="kill-restart\n")
        wait_until("the keyring", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"], env=desktop.env,
            capture_output=True, text=True).stdout.count("boolean true"), 30)
        demo = os.path.join(work, "demo")
        start(desktop, "demo", [os.path.join(build, "bin", "demo_panel"), demo])
        origin = ds.read_fd_line(os.path.join(demo, "origin"), 60).splitlines()[0]
        for i in (1, 2):
            start(desktop, "node-%d" % i, ["v2ray", "-config", os.path.join(demo, "node-%d.json" % i)])

        home = os.path.join(work, "home")
        os.makedirs(home)
        program = Program(desktop, build, home, origin)
        pid = program.start("first")
        a = ds.Accessible(pid)
        print("step: sign in and connect", flush=True)
        wait_until("the program on the accessibility bus", a.application, 60)
        account = a.find("text", "账号 / 用户名 / 邮箱", timeout=60)
        password = a.find("password text", "密码", timeout=30)
        a.set_text(account, EMAIL)
        a.set_text(password, PASSWORD)
        a.press(a.find(name="登录", timeout=30))
        title = a.find("label", "欢迎体验演示版", timeout=60)
        confirm = a.find(name="我知道了", timeout=30)
        a.press(confirm)
        a.gone(contains="欢迎体验演示版", timeout=30)
        del title
        a.press(a.find(name="未连接", timeout=30))
        a.find(name="已连接", timeout=60)
        wait_until("the system proxy on", lambda: (program.proxy() or {}).get("ProxyEnable") == 1, 30)
        cores = wait_until("the core", lambda: [c for c in ds.children(pid) if ds.is_running(c)], 30)
        program.cores = cores
        print("  connected, core %s" % cores, flush=True)

        print("step: SIGKILL, then start again over the same folders", flush=True)
        os.kill(pid, signal.SIGKILL)
        program.process.wait(30)
        left = [c for c in cores if ds.is_running(c)]
        print("  after the kill: core still running %s, system proxy %r" % (left, program.proxy()), flush=True)
        pid = program.start("second")
        a = ds.Accessible(pid)
        wait_until("the program on the accessibility bus", a.application, 60)
        # Its first page: signed in still (the home page), or the sign-in screen.
        wait_until("the first page", lambda: a.find_all(name="未连接") or a.find_all("text", "账号 / 用户名 / 邮箱"), 60)

        failures = []
        try:
            wait_until("the system proxy off", lambda: (program.proxy() or {}).get("ProxyEnable") == 0, 30)
        except StepFailed:
            failures.append("the system proxy is left on: %r" % program.proxy())
        try:
            wait_until("the old core to end", lambda: not [c for c in cores if ds.is_running(c)], 30)
        except StepFailed:
            failures.append("the old core is still running: %s" % " ".join(ds.command_line(cores[0])))
        # Only complete files: none of the temporary files that a save in progress leaves.
        partial = []
        for root, dirs, files in os.walk(home):
            partial += [os.path.join(root, f) for f in files if ".tmp" in f or f.endswith("~")
                        or (len(f.split(".")[-1]) == 6 and f.count(".") >= 2 and not f.endswith(".json"))]
        if partial:
            failures.append("temporary files left: %s" % partial)

        program.process.terminate()
        program.process.wait(60)
        for c in cores:
            if ds.is_running(c):
                os.kill(c, signal.SIGKILL)
        if failures:
            for f in failures:
                print("FAILED: " + f, flush=True)
            if EXPECTED_TO_FAIL:
                print("expected failure: the recovery at start after a crash is not built yet")
                print("kill and restart passed (expected to fail)")
                return 0
            return 1
        if EXPECTED_TO_FAIL:
            print("passes now although marked as failing: unmark it")
        print("kill and restart passed")
        return 0
    except Exception:  # noqa: BLE001
        traceback.print_exc()
        if a is not None:
            a.dump()
        return 1
    finally:
        if program and program.process and program.process.poll() is None:
            program.process.kill()
            program.process.wait()
        if program:
            # A core left over from a failed run, by the ids seen.
            for c in program.cores:
                if ds.is_running(c):
                    os.kill(c, signal.SIGKILL)
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "dbus-daemon", "gnome-keyring-daemon", "v2ray", "/usr/libexec/at-spi-bus-launcher"):
        if not shutil.which(tool):
            print("SKIP: %s missing (scripts/bootstrap installs it)" % tool)
            return 77
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return run(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
