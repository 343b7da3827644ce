"""The desktop the walk runs on, the program started through scripts/launch, and its controls.

Desktop: an Xvfb display, a session bus and an accessibility bus of the test's own. Program:
scripts/launch in demo mode on that display, with accessibility on; its throwaway folder is found
under the test's own temporary folder. Controls are found by role and name on the accessibility
bus and pressed through their action, as a screen reader would.
"""

import json
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib


class StepFailed(Exception):
    pass


WALK_TOOLS = ("Xvfb", "dbus-daemon", "gnome-keyring-daemon", "v2ray", "xdotool", "/usr/libexec/at-spi-bus-launcher")


def skip_reason():
    """Why a walk through the accessibility bus cannot run on this machine, or None."""
    for tool in WALK_TOOLS:
        if not shutil.which(tool):
            return "%s missing (scripts/bootstrap installs it)" % tool
    try:
        import pyatspi  # noqa: F401
        import Xlib  # noqa: F401
    except ImportError as e:
        return "%s (scripts/bootstrap installs python3-pyatspi and python3-xlib)" % e
    return None


def limit_time(default_seconds, what):
    """Fails the walk below ctest's time-out, and on ctest's SIGTERM, so that the clean-up still
    runs (QUORVI_WALK_LIMIT overrides the seconds)."""
    def give_up(signum, frame):
        raise StepFailed(what + " took too long" if signum == signal.SIGALRM else "stopped")

    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(int(os.environ.get("QUORVI_WALK_LIMIT", str(default_seconds))))


def run_walk(doc, choices, seconds, what, walk):
    """A walk's command line, `<repository> <build folder> <choice>` with choice one of `choices`:
    77 where this machine cannot walk, 1 when a step fails, else 0; walk(args) runs it."""
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 3 or args[2] not in choices:
        print(doc)
        return 2
    reason = skip_reason()
    if reason:
        print("SKIP: " + reason)
        return 77
    limit_time(seconds, what)
    try:
        walk(args)
    except StepFailed:
        return 1
    except Exception:  # noqa: BLE001
        traceback.print_exc()
        return 1
    return 0


def wait_until(what, probe, timeout=30.0, interval=0.1):
    """Polls probe() until it gives something true; generous time-outs, the machine is loaded."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed("timed out waiting for " + what)
        time.sleep(interval)


def read_fd_line(path, timeout=20.0):
    return wait_until("a line in " + path,
                      lambda: os.path.exists(path) and open(path).read().strip(), timeout)


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def is_running(pid):
    state = process_state(pid)
    return state is not None and state != "Z"


def marked_processes(mark):
    """Running processes whose environment carries QUORVI_LAUNCH_SESSION=mark."""
    wanted = ("QUORVI_LAUNCH_SESSION=" + mark).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0") and is_running(int(entry)):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def executable(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return ""


def children(pid):
    try:
        out = []
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                out += [int(c) for c in f.read().split()]
        return out
    except OSError:
        return []


class Desktop:
    """Xvfb, a session bus and the accessibility bus, all ended by close()."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            self.env.pop(name, None)

    def _start(self, name, argv, fd_file=None):
        """Starts argv in a session of its own; "{fd}" in argv becomes a descriptor onto fd_file."""
        log = open(os.path.join(self.work, name + ".log"), "w")
        pass_fds = ()
        out = None
        if fd_file:
            out = os.open(os.path.join(self.work, fd_file), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            pass_fds = (out,)
            argv = [a.replace("{fd}", str(out)) for a in argv]
        p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             env=self.env, pass_fds=pass_fds, start_new_session=True)
        if out is not None:
            os.close(out)
        log.close()
        self.processes.append(p)
        return p

    def open(self):
        self._start("xvfb", ["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                    fd_file="display")
        self.display = ":" + read_fd_line(os.path.join(self.work, "display"))
        self.env["DISPLAY"] = self.display
        self._start("session-bus", ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"], fd_file="bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_fd_line(os.path.join(self.work, "bus")).splitlines()[0]
        self._start("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        address = wait_until("the accessibility bus", self._a11y_address, 20)
        self.a11y_address = address
        wait_until("the accessibility bus to answer", lambda: self._bus_answers(address), 20)
        # This process talks to the same buses. The program must not be given AT_SPI_BUS_ADDRESS:
        # Qt 6.4 then connects to the bus but never announces the program there.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[name] = self.env[name]
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        return self

    def _a11y_address(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True, timeout=10)
        return r.stdout.strip() if r.returncode == 0 and r.stdout.strip() else None

    def _bus_answers(self, address):
        r = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                           env=self.env, capture_output=True, timeout=10)
        return r.returncode == 0

    def registry_ready(self):
        r = subprocess.run(["dbus-send", "--bus=" + self.a11y_address, "--print-reply",
                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.a11y.atspi.Registry"], env=self.env, capture_output=True, text=True, timeout=10)
        return "boolean true" in r.stdout

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in reversed(self.processes):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


class Launch:
    """scripts/launch in demo mode on the desktop; the program it starts and its folders."""

    def __init__(self, desktop, repo, build, language, name="launch", tray=False):
        self.desktop = desktop
        # With a tray: a notification area on the program's session bus (tray_host.py).
        self.tray = tray
        self.tray_items = os.path.join(desktop.work, name + "-tray-items")
        self.repo = repo
        self.build = build
        self.language = language
        self.name = name
        self.program_path = os.path.realpath(os.path.join(build, "bin", "QuorviCloud"))
        self.tmp = tempfile.mkdtemp(prefix=name + "-", dir=desktop.work)
        self.process = None
        self.pointer = None
        self.session = None
        self.seen = set()

    def start(self):
        env = dict(self.desktop.env)
        locale = "zh_CN.UTF-8" if self.language == "zh" else "en_US.UTF-8"
        env.pop("LC_ALL", None)
        env.pop("LC_MESSAGES", None)
        env.update({"TMPDIR": self.tmp, "QUORVI_BUILD_DIR": self.build, "LANG": locale,
                    "LANGUAGE": self.language, "QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        if self.tray:
            env["XDG_DATA_DIRS"] = self._tray_service() + ":" + env.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share")
        self.log_path = os.path.join(self.desktop.work, self.name + ".log")
        log = open(self.log_path, "w")
        self.process = subprocess.Popen([os.path.join(self.repo, "scripts", "launch")], stdout=log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env,
                                        start_new_session=True)
        log.close()
        self.session = wait_until("the launch folder", self._session_folder, 60)
        # The program's session bus is the launch's own: announce the desktop's accessibility bus there.
        bus = wait_until("the launch's session bus", lambda: self._first_line(os.path.join(self.session, "bus")), 60)
        pointer_log = open(os.path.join(self.desktop.work, self.name + "-a11y-pointer.log"), "w")
        self.pointer = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_bus_pointer.py"), bus,
             self.desktop.a11y_address],
            stdout=pointer_log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=self.desktop.env)
        pointer_log.close()
        self.bus = bus
        self.pid = wait_until("the program", self._program_pid, 60)
        return self

    def _tray_service(self):
        """A folder of D-Bus services that names tray_host.py as the notification area. The
        program's session bus starts it when the program first asks for one, so that the tray is
        there however quickly the program starts (Qt looks for it once). It stands for the desktop's
        panel, which the launch does not start: it runs without the launch's mark."""
        folder = os.path.join(self.desktop.work, self.name + "-services")
        services = os.path.join(folder, "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        host = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_host.py")
        log = os.path.join(self.desktop.work, self.name + "-tray.log")
        with open(os.path.join(services, "org.kde.StatusNotifierWatcher.service"), "w") as f:
            f.write("[D-BUS Service]\nName=org.kde.StatusNotifierWatcher\n")
            f.write("Exec=/usr/bin/env -u QUORVI_LAUNCH_SESSION /usr/bin/python3 %s\n"
                    % " ".join(shlex.quote(a) for a in (host, self.tray_items, log)))
        return folder

    @staticmethod
    def _first_line(path):
        try:
            with open(path) as f:
                line = f.readline().strip()
            return line or None
        except OSError:
            return None

    def _session_folder(self):
        for entry in os.listdir(self.tmp):
            if entry.startswith("quorvi-run."):
                return os.path.join(self.tmp, entry)
        return None

    def marked(self):
        found = marked_processes(self.session)
        for pid in found:
            self.seen.add((pid, " ".join(command_line(pid))))
        return found

    def _program_pid(self):
        for pid in self.marked():
            if executable(pid) == self.program_path:
                return pid
        return None

    @property
    def home(self):
        return os.path.join(self.session, "home")

    def app_support(self):
        base = os.path.join(self.home, ".local", "share")
        for root, dirs, files in os.walk(base):
            if "system-proxy.json" in files or "preferences.json" in files:
                return root
        return None

    def system_proxy(self):
        """The values the program last wrote to its system-proxy state file; None without a file."""
        folder = self.app_support()
        path = folder and os.path.join(folder, "system-proxy.json")
        if not path or not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f)

    def tray_item(self):
        """The bus name and path of the program's tray icon, once it is registered; else None."""
        try:
            with open(self.tray_items) as f:
                lines = [line.split() for line in f if line.strip()]
        except OSError:
            return None
        return lines[-1] if lines else None

    def cores(self):
        """Core processes the program started (its children other than itself)."""
        return [c for c in children(self.pid) if is_running(c)]

    def log(self):
        try:
            with open(getattr(self, "log_path", ""), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def wait_ended(self, timeout=60):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed("scripts/launch did not end")

    def stop(self):
        """Ends whatever is left (after a failure), by id."""
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                pass
        if self.session:
            for pid in marked_processes(self.session):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.pointer and self.pointer.poll() is None:
            self.pointer.terminate()
            self.pointer.wait()


class PageServer:
    """A loopback HTTP server of the test's own, serving one page with a token."""

    def __init__(self):
        import http.server
        import secrets
        import threading
        self.token = secrets.token_hex(8)
        self.served = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = ("<html><body>page %s</body></html>" % outer.token).encode()
                outer.served += 1
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/page" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def fetch_through(url, proxy_port, timeout=20):
    """GET url through the HTTP proxy on 127.0.0.1:proxy_port; the body as text."""
    import urllib.request
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": "http://127.0.0.1:%d" % proxy_port}))
    with opener.open(url, timeout=timeout) as reply:
        return reply.read().decode(errors="replace")


# ---- the X side: the program's window, closing it, screenshots


class X:
    def __init__(self, display):
        from Xlib import display as xdisplay
        self.d = xdisplay.Display(display)
        self.root = self.d.screen().root

    def windows_of(self, pid):
        pid_atom = self.d.intern_atom("_NET_WM_PID")
        found = []
        for w in self.root.query_tree().children:
            try:
                prop = w.get_full_property(pid_atom, 0)
                attrs = w.get_attributes()
            except Exception:
                continue
            if prop and prop.value and prop.value[0] == pid and attrs.map_state != 0:
                found.append(w)
        return found

    def area(self, window):
        g = window.get_geometry()
        return g.width * g.height

    def focus_window(self, window):
        """Keyboard input to the window (there is no window manager to give it)."""
        from Xlib import X as x
        self.d.set_input_focus(window, x.RevertToParent, x.CurrentTime)
        self.d.sync()

    def close_window(self, window):
        """What a window manager sends when the user closes a window."""
        from Xlib import X as x, protocol
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, x.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=0)
        self.d.flush()

    def screenshot(self, path):
        from Xlib import X as x
        geometry = self.root.get_geometry()
        w, h = geometry.width, geometry.height
        image = self.root.get_image(0, 0, w, h, x.ZPixmap, 0xFFFFFFFF)
        data = image.data
        rows = []
        for y in range(h):
            row = data[y * w * 4:(y + 1) * w * 4]
            rgb = bytearray(w * 3)
            rgb[0::3] = row[2::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)

    def close(self):
        self.d.close()


# ---- the accessibility side


class Accessible:
    """The program's tree on the accessibility bus: find by role and name, press, type."""

    def __init__(self, pid):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid
        # A call the program does not answer fails after 10 s instead of 25, so that a step's own
        # wait decides (the first call of an application may take longer).
        pyatspi.setTimeout(10000, 30000)

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    @staticmethod
    def role(node):
        try:
            return node.getRoleName()
        except Exception:
            return ""

    @staticmethod
    def name(node):
        try:
            return node.name or ""
        except Exception:
            return ""

    def states(self, node):
        try:
            return node.getState()
        except Exception:
            return None

    def has_state(self, node, name):
        s = self.states(node)
        return s is not None and s.contains(getattr(self.pyatspi, "STATE_" + name.upper()))

    def is_showing(self, node):
        s = self.states(node)
        return s is not None and s.contains(self.pyatspi.STATE_SHOWING) and s.contains(self.pyatspi.STATE_VISIBLE)

    def walk(self, node=None, showing_only=True):
        node = node or self.application()
        if node is None:
            return
        top = node
        stack = [node]
        while stack:
            n = stack.pop()
            yield n
            try:
                count = n.childCount
            except Exception:
                continue
            kids = []
            for i in range(count):
                try:
                    c = n.getChildAtIndex(i)
                except Exception:
                    c = None
                if c is not None and (not showing_only or n is top or self.is_showing(c)):
                    kids.append(c)
            stack.extend(reversed(kids))

    def find_all(self, role=None, name=None, contains=None, showing_only=True, root=None):
        out = []
        for n in self.walk(root, showing_only):
            if role is not None and self.role(n) not in ([role] if isinstance(role, str) else role):
                continue
            nm = self.name(n)
            if name is not None and nm not in ([name] if isinstance(name, str) else name):
                continue
            if contains is not None and not any(c in nm for c in ([contains] if isinstance(contains, str) else contains)):
                continue
            out.append(n)
        return out

    def find(self, role=None, name=None, contains=None, timeout=30.0, root=None):
        what = "%s %r" % (role or "node", name if name is not None else contains)
        return wait_until(what, lambda: (self.find_all(role, name, contains, root=root) or [None])[0], timeout)

    def gone(self, role=None, name=None, contains=None, timeout=30.0):
        what = "%s %r to go" % (role or "node", name if name is not None else contains)
        wait_until(what, lambda: not self.find_all(role, name, contains), timeout)

    def has_press(self, node):
        return any(a.lower() in ("press", "click", "activate", "toggle", "jump") for a in self.actions(node))

    def is_control(self, node):
        return self.has_press(node) or "SetFocus" in self.actions(node)

    @staticmethod
    def parent(node):
        return node.parent

    def actions(self, node):
        try:
            a = node.queryAction()
            return [a.getName(i) for i in range(a.nActions)]
        except Exception:
            return []

    def press(self, node):
        a = node.queryAction()
        names = [a.getName(i).lower() for i in range(a.nActions)]
        for wanted in ("press", "click", "activate", "toggle", "jump"):
            if wanted in names:
                a.doAction(names.index(wanted))
                return
        raise StepFailed("%s %r has no press action (actions: %s)" % (self.role(node), self.name(node), names))

    def set_text(self, node, text):
        editable = node.queryEditableText()
        editable.setTextContents(text)

    def text(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return None

    def focus(self, node):
        node.queryComponent().grabFocus()

    def focused_by_keys(self, key, wanted, timeout=30.0):
        """Presses key (through press_key) until the control that takes the focus is one that
        wanted(node) accepts, and gives it. For what the tree does not list, as a pop-up menu: the
        focus events name it."""
        from gi.repository import GLib
        seen = []

        def on_focus(event):
            if event.detail1:
                seen.append(event.source)

        self.pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        try:
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                key()
                quiet = time.monotonic() + 2
                while time.monotonic() < quiet:
                    GLib.MainContext.default().iteration(False)
                    while seen:
                        node = seen.pop(0)
                        if wanted(node):
                            return node
                        quiet = min(quiet, time.monotonic() + 0.3)
                    time.sleep(0.01)
            raise StepFailed("no wanted control took the focus")
        finally:
            self.pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")

    def dump(self, out=sys.stdout):
        app = self.application()
        if app is None:
            out.write("(the program is not on the accessibility bus)\n")
            return

        started = time.monotonic()
        count = [0]

        def visit(n, depth):
            count[0] += 1
            if count[0] > 3000 or time.monotonic() - started > 30:
                if count[0] == 3001 or depth == 0:
                    out.write("(tree cut short)\n")
                return
            states = self.states(n)
            flags = []
            if states is not None:
                for label in ("focused", "checked", "selected", "checkable", "pressed"):
                    if states.contains(getattr(self.pyatspi, "STATE_" + label.upper())):
                        flags.append(label)
                if not states.contains(self.pyatspi.STATE_ENABLED):
                    flags.append("disabled")
            out.write("%s%s %r [%s] %s\n" % ("  " * depth, self.role(n), self.name(n), ",".join(flags),
                                              "/".join(self.actions(n))))
            try:
                count_children = n.childCount
            except Exception:
                return
            for i in range(count_children):
                try:
                    c = n.getChildAtIndex(i)
                except Exception:
                    continue
                # Every window of the program, and what shows in each.
                if c is not None and (depth == 0 or self.is_showing(c)):
                    visit(c, depth + 1)

        visit(app, 0)
