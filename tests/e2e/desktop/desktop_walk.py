#!/usr/bin/python3
"""The real program as a user meets it: started by scripts/launch in demo mode and driven through
its accessibility interface, step by step. A failing step prints the window's accessibility tree
and saves a screenshot under <build>/e2e-desktop/<language>/.

    desktop_walk.py <repository> <build folder> <zh|en> [--explore] [--tray|--no-tray]
"""

import contextlib
import json
import os
import shutil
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


class KnownFault(StepFailed):
    """A fault known today, by key: "keyring" (the demo's keyring is never unlocked) and
    "set-text" (the sign-in screen reads only text typed into its fields)."""

    def __init__(self, key, text):
        super().__init__(text)
        self.key = key


# Keys of the known faults whose mend has not landed yet; a step that fails with one of them is
# reported and the walk goes on without what needs it.
KNOWN_FAULTS = set()


# The roles of the program's controls (a filler while a control had no interface of its own).
CONTROL = ["push button", "button", "check box", "page tab", "radio button", "toggle button", "filler"]


class Walk:
    def __init__(self, repo, build, language, explore=False, tray=False, out_name=None):
        self.repo = repo
        # With a notification area on the desktop, and the quit through the tray icon's menu.
        self.tray = tray
        self.build = build
        self.language = language
        self.explore = explore
        # A folder of its own for each check, as several run at once.
        self.out = os.path.join(build, "e2e-desktop", out_name or language)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out, exist_ok=True)
        # The program's own tables give the English names of its controls.
        l10n = os.path.join(repo, "src", "app", "l10n")
        # A Chinese text may have an English form in each table; a control is found by any.
        self.english = {}
        with open(os.path.join(l10n, "translations.json")) as f:
            for zh, en in json.load(f):
                self.english.setdefault(zh, []).append(en)
        with open(os.path.join(l10n, "app_localizations.json")) as f:
            for entry in json.load(f):
                if isinstance(entry.get("zh"), str) and isinstance(entry.get("en"), str):
                    self.english.setdefault(entry["zh"], []).append(entry["en"])
        self.failures = []
        # Controls found without their name (they have none today).
        self.nameless = set()
        self.expected = []
        self.launch = None
        self.last_proxy = None
        self.a = None
        self.x = None

    # ---- texts and controls

    def t(self, zh):
        """A text of the program in the run's language: one text, or the list of its English forms."""
        if self.language == "zh":
            return zh
        forms = self.english.get(zh, [zh])
        return forms[0] if len(forms) == 1 else forms

    def find(self, role, zh, timeout=30.0):
        """A node of that role whose name is the text, or begins with it (a control named by all
        its labels)."""
        names = self.t(zh)
        names = [names] if isinstance(names, str) else names

        def match():
            nodes = self.a.find_all(role, contains=names)
            exact = [n for n in nodes if self.a.name(n) in names]
            starts = [n for n in nodes if any(self.a.name(n).startswith(x) for x in names)]
            return (exact or starts or [None])[0]

        return wait_until("%s %r" % (role, names), match, timeout)

    def press(self, role, zh, timeout=30.0):
        node = self.find(role, zh, timeout)
        self.press_node(node)
        return node

    def press_node(self, node):
        if self.a.has_press(node):
            self.a.press(node)
            return
        # Controls with only a focus action take Return once focused, as from the keyboard.
        self.a.focus(node)
        wait_until("the focus on %r" % self.a.name(node), lambda: self.a.has_state(node, "focused"), 10)
        self.key("Return")

    def key(self, *keys):
        self.x.focus_window(self.top_window())
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(keys), env=self.launch.desktop.env, check=True)

    def type_text(self, text):
        self.x.focus_window(self.top_window())
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.launch.desktop.env, check=True)

    def window(self):
        """The program's main window: its largest."""
        windows = wait_until("the program's window", lambda: self.x.windows_of(self.launch.pid), 30)
        return max(windows, key=self.x.area)

    def top_window(self):
        """The program's window on top (a dialog over the main window)."""
        return wait_until("the program's window", lambda: self.x.windows_of(self.launch.pid), 30)[-1]

    # ---- steps

    def step(self, name, run, expected_failure=None):
        """Runs one step; a failure saves the tree and a screenshot and ends the walk. A step known
        to fail today (expected_failure gives why) is reported and the walk goes on."""
        started = time.monotonic()
        print("step: " + name, flush=True)
        try:
            run()
        except KnownFault as e:
            if e.key not in KNOWN_FAULTS:
                self.record(name, e)
                raise
            print("  known fault (%s): %s" % (e.key, e), flush=True)
            self.expected.append("%s (%s)" % (name, e.key))
            self.record(name, e, quiet=True)
            return False
        except Exception as e:  # noqa: BLE001
            if expected_failure:
                print("  expected failure (%s): %s" % (expected_failure, e), flush=True)
                self.expected.append(name)
                self.record(name, e, quiet=True)
                return False
            self.record(name, e)
            raise
        if expected_failure:
            print("  passes now although marked as failing (%s): unmark it" % expected_failure, flush=True)
        print("  ok (%.1f s)" % (time.monotonic() - started), flush=True)
        if self.explore:
            self.a.dump()
        return True

    def record(self, name, error, quiet=False):
        slug = "".join(c if c.isalnum() else "-" for c in name)[:60]
        shot = os.path.join(self.out, slug + ".png")
        tree_path = os.path.join(self.out, slug + ".tree.txt")
        try:
            self.x.screenshot(shot)
        except Exception as e:  # noqa: BLE001
            shot = "(no screenshot: %s)" % e
        with open(tree_path, "w") as f:
            try:
                self.a.dump(f)
            except Exception as e:  # noqa: BLE001
                f.write("(no tree: %s)\n" % e)
        if quiet:
            return
        print("FAILED: %s: %s" % (name, error), flush=True)
        traceback.print_exc()
        print("---- accessibility tree of the window")
        with open(tree_path) as f:
            sys.stdout.write(f.read())
        print("---- screenshot: " + shot)
        print("---- scripts/launch output")
        print(self.launch.log()[-4000:] if self.launch else "")

    # ---- the walk

    def start(self, desktop, name):
        self.launch = ds.Launch(desktop, self.repo, self.build, self.language, name, tray=self.tray)

        def launch():
            self.launch.start()
            self.a = ds.Accessible(self.launch.pid)

        self.step("start the program through scripts/launch", launch)
        self.step("the sign-in screen shows", self.sign_in_screen_shows)
        self.named_controls("sign-in page")

    def named_controls(self, page):
        self.step("every control of the %s has a role and a name" % page, lambda: self.controls_are_named(page))

    def sign_in_screen_shows(self):
        wait_until("the program on the accessibility bus", self.a.application, 60)
        self.fields()

    def fields(self):
        account = self.find("text", "账号 / 用户名 / 邮箱", 60)
        password = self.find("password text", "密码")
        return account, password

    def sign_in_with_set_text(self):
        account, password = self.fields()
        self.a.set_text(account, EMAIL)
        self.a.set_text(password, PASSWORD)
        wait_until("the account field to hold the text", lambda: self.a.text(account) == EMAIL, 10)
        self.press(CONTROL, "登录")
        self.signed_in()

    def sign_in_with_typed_keys(self):
        account, password = self.fields()
        for field, text in ((account, EMAIL), (password, PASSWORD)):
            self.a.focus(field)
            wait_until("the focus in a sign-in field", lambda: self.a.has_state(field, "focused"), 10)
            self.key("ctrl+a", "BackSpace")
            self.type_text(text)
            if field is account:
                wait_until("the typed text", lambda: self.a.text(field) == text, 10)
        self.press(CONTROL, "登录")
        self.signed_in()

    def signed_in(self):
        """Waits for the notice the demo shows at every sign-in; a form that stays tells why."""
        notice = self.t("欢迎体验演示版")
        empty = self.t("请输入账号和密码")

        def outcome():
            if self.keyring_prompt():
                raise KnownFault("keyring", "the secure store asks for a new keyring's password")
            if self.a.find_all(contains=empty):
                raise KnownFault("set-text", "the form says %r" % empty)
            return self.a.find_all(contains=notice)

        wait_until("the demo's notice after signing in", outcome, 60)

    def keyring_prompt(self):
        """The keyring's own dialog, asking for a password to make a new keyring."""
        desktop = self.a.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is None or app.get_process_id() == self.launch.pid:
                    continue
                if self.a.find_all(contains="keyring", root=app):
                    return True
            except Exception:  # noqa: BLE001
                continue
        return False

    def named_or(self, role, zh, fallback):
        """The control of that role and name; while controls have no names (a known fault), the
        one fallback() picks, once the rest of its screen is there."""
        found = self.a.find_all(role, self.t(zh))
        if found:
            return found[0]
        node = fallback()
        if node is None:
            raise StepFailed("no %s %r" % (role, self.t(zh)))
        self.nameless.add(zh)
        return node

    def controls_are_named(self, page):
        """Every control that shows can be told apart by assistive technology: a role of its own
        (no filler) and a name. Controls are what has an action beyond taking the focus, and text
        fields."""
        bad = []
        for n in self.a.walk():
            role = self.a.role(n)
            actions = [x.lower() for x in self.a.actions(n)]
            interactive = any(x != "setfocus" for x in actions) or role in ("text", "password text", "entry")
            if self.explore and "setfocus" in actions and not interactive:
                print("  focus only: %s %r" % (role, self.a.name(n)))
            # A scroll bar is told by its role and value, as on every desktop; it carries no label.
            unnamed_ok = role == "scroll bar"
            if interactive and (role in ("filler", "unknown", "panel")
                                or (not unnamed_ok and not self.a.name(n).strip())):
                bad.append("%s %r (%s)" % (role, self.a.name(n), "/".join(self.a.actions(n))))
        if bad:
            raise StepFailed("controls of the %s without a role or a name: %s" % (page, "; ".join(bad)))

    def dismiss_notice(self):
        title = self.a.find("label", self.t("欢迎体验演示版"), timeout=30)

        def confirm():
            # The notice's last focusable control, below its text.
            dialog = self.a.parent(self.a.parent(title))
            focusable = [n for n in self.a.walk(dialog) if self.a.is_control(n) and n != dialog]
            return focusable[-1] if focusable else None

        self.press_node(self.named_or(CONTROL, "我知道了", confirm))
        self.a.gone(contains=self.t("欢迎体验演示版"))

    def connect(self):
        self.press(CONTROL, "未连接")
        self.find(CONTROL, "已连接", 60)
        wait_until("the system proxy on", lambda: (self.launch.system_proxy() or {}).get("ProxyEnable") == 1, 30)
        wait_until("a core", self.core_document, 30)

    def core_document(self):
        """The configuration document the running core was started with, and its path."""
        for pid in self.launch.cores():
            argv = ds.command_line(pid)
            for i, arg in enumerate(argv):
                if arg in ("-config", "-c", "--config") and i + 1 < len(argv):
                    path = argv[i + 1]
                    try:
                        with open(path) as f:
                            return path, json.load(f)
                    except (OSError, ValueError):
                        return None
        return None

    def fetch_through_the_proxy(self):
        proxy = self.launch.system_proxy()
        host, port = proxy["ProxyServer"].rsplit(":", 1)
        if host != "127.0.0.1":
            raise StepFailed("the system proxy points at %r" % proxy["ProxyServer"])
        with ds.PageServer() as page:
            body = ds.fetch_through(page.url, int(port))
            if page.token not in body:
                raise StepFailed("the page came back as %r" % body[:200])
            if not page.served:
                raise StepFailed("the page server saw no request")

    def node_ports(self):
        """The demo's node names and the ports their v2ray listens on, in the demo's order."""
        ports = []
        for i in (1, 2):
            with open(os.path.join(self.launch.session, "demo", "node-%d.json" % i)) as f:
                ports.append(json.load(f)["inbounds"][0]["port"])
        return dict(zip(("演示节点 A · 本机", "演示节点 B · 本机"), ports))

    def core_node_port(self):
        """The port of the node the running core's document sends traffic to."""
        found = self.core_document()
        if not found:
            return None
        ports = set()
        for outbound in found[1].get("outbounds", []):
            for server in (outbound.get("settings") or {}).get("vnext", []):
                ports.add(int(server.get("port")))
        return ports.pop() if len(ports) == 1 else None

    def focusable_ancestor(self, node):
        while node is not None and not self.a.is_control(node):
            node = self.a.parent(node)
        return node

    def switch_node(self):
        ports = self.node_ports()
        before = wait_until("the core's node", self.core_node_port, 30)
        current = [name for name, port in ports.items() if port == before]
        if not current:
            raise StepFailed("the core sends traffic to port %r, no node of the demo's %r" % (before, ports))
        other = [name for name in ports if name != current[0]][0]
        self.press(CONTROL, "节点管理")
        title = self.find("label", "选择节点", 30)

        def row_by_order():
            # The picker lists the demo's nodes in its order, each row a focusable leaf.
            picker = self.a.parent(title)
            rows = [n for n in self.a.walk(picker) if self.a.is_control(n)
                    and not any(self.a.is_control(c) for c in self.a.walk(n) if c != n)]
            rows = [r for r in rows if self.a.name(r) == ""]
            # (the refresh button before them is nameless too)
            return rows[-len(ports):][list(ports).index(other)] if len(rows) >= len(ports) else None

        wait_until("the picker's rows", lambda: self.a.find_all(contains=other) or row_by_order(), 60)
        named = self.a.find_all(contains=other)
        row = self.focusable_ancestor(named[0]) if named else row_by_order()
        if not named:
            self.nameless.add("node rows")
        self.press_node(row)
        try:
            wait_until("the core's document to name %s" % other, lambda: self.core_node_port() == ports[other], 60)
        except StepFailed:
            found = self.core_document()
            raise StepFailed("the core's document names port %r, not %r: %s" % (
                self.core_node_port(), ports[other], json.dumps(found[1].get("outbounds") if found else None)[:1500]))
        # Connected again, through the other node.
        self.find(CONTROL, "已连接", 60)

    def open_plans(self):
        self.press(CONTROL, "订阅方案")
        self.a.find(contains="基础套餐", timeout=60)
        self.a.find(contains="高级套餐", timeout=30)

    def open_account(self):
        self.press(CONTROL, "账户信息")
        self.a.find(contains=EMAIL, timeout=60)
        self.find(CONTROL, "财务中心", 30)

    def open_from_account(self, zh):
        self.open_account()
        self.press(CONTROL, zh)
        # The page over the tab: its title and its back button.
        back = self.find(CONTROL, "后退", 60)
        self.find("label", zh, 30)
        self.press_node(back)
        self.a.gone(CONTROL, self.t("后退"), timeout=60)

    def open_invite(self):
        self.press(CONTROL, "邀请好友")
        self.a.find(contains=self.t("我的邀请码"), timeout=60)
        self.press(CONTROL, "后退", 30)
        self.a.gone(contains=self.t("我的邀请码"), timeout=60)

    def open_proxy_settings(self):
        self.press(CONTROL, "连接控制")
        self.press(CONTROL, "代理设置")
        back = self.find(CONTROL, "后退", 60)
        self.find("label", "代理设置", 30)
        self.press_node(back)
        self.a.gone(CONTROL, self.t("后退"), timeout=60)

    def switch_language(self):
        other, other_rail = ("English", "Account") if self.language == "zh" else ("简体中文", "账户信息")
        self.open_account()
        self.press(CONTROL, "语言 / Language")
        self.a.press(self.a.find(CONTROL, other, timeout=30))
        self.a.find(CONTROL, other_rail, timeout=60)
        # Back to following the system, whose language the run set.
        self.a.press(self.a.find(CONTROL, contains="语言 / Language", timeout=30))
        follow = "跟随系统" if self.language == "en" else "Follow system"
        self.a.press(self.a.find(CONTROL, contains=follow, timeout=30))
        self.find(CONTROL, "账户信息", 60)

    def disconnect(self):
        self.press(CONTROL, "连接控制")
        self.press(CONTROL, "已连接")
        self.find(CONTROL, "未连接", 60)
        wait_until("the system proxy off", lambda: (self.launch.system_proxy() or {}).get("ProxyEnable") == 0, 30)
        wait_until("the core to end", lambda: not self.launch.cores(), 30)

    def sign_out(self):
        self.open_account()
        self.press(CONTROL, "退出登录")

        def signed_out():
            if self.a.find_all("text", self.t("账号 / 用户名 / 邮箱")):
                return True
            # A confirmation, where there is one.
            for zh in ("确定", "确认", "退出"):
                found = [n for n in self.a.find_all(CONTROL, self.t(zh)) if self.a.name(n)]
                if found:
                    self.a.press(found[0])
            return False

        wait_until("the sign-in screen after signing out", signed_out, 60)

    def sign_in_remembered(self):
        account, password = self.fields()
        if self.a.text(account) != EMAIL:
            raise StepFailed("the account field holds %r, not the remembered one" % self.a.text(account))
        self.press(CONTROL, "登录")
        # The notice was seen already: the home page comes.
        self.find(CONTROL, "连接控制", 60)
        self.find(CONTROL, "未连接", 30)

    def signed_in_walk(self):
        self.step("dismiss the notice", self.dismiss_notice)
        self.named_controls("home page")
        self.step("connect", self.connect)
        self.step("fetch a loopback page through the local HTTP proxy", self.fetch_through_the_proxy)
        self.step("switch to the other node", self.switch_node)
        self.step("open the plans", self.open_plans)
        self.named_controls("plans page")
        self.step("open the account tab", self.open_account)
        self.named_controls("account page")
        self.step("open the finance centre", lambda: self.open_from_account("财务中心"))
        self.step("open the promotion centre", lambda: self.open_from_account("推广中心"))
        self.step("open the invite page", self.open_invite)
        self.step("open the proxy settings", self.open_proxy_settings)
        self.step("switch the language and back", self.switch_language)
        self.step("disconnect", self.disconnect)
        self.step("sign out", self.sign_out)
        self.step("sign in again with the remembered pair", self.sign_in_remembered)

    def quit_by_closing_the_window(self):
        self.x.close_window(self.window())
        self.until_ended()

    def quit_through_the_tray(self):
        """As a user quits from the tray: a right click on the icon (the notification area asks the
        item for its menu), then the menu's quit item."""
        item = wait_until("the tray icon on the notification area", self.launch.tray_item, 30)
        r = subprocess.run(["dbus-send", "--bus=" + self.launch.bus, "--print-reply", "--dest=" + item[0], item[1],
                            "org.kde.StatusNotifierItem.ContextMenu", "int32:1200", "int32:20"],
                           env=self.launch.desktop.env, capture_output=True, text=True, timeout=20)
        if r.returncode != 0:
            raise StepFailed("the tray icon did not take the right click: " + r.stderr.strip())
        # A pop-up menu is no child of the program in the tree; the keyboard walks it (it holds the
        # keyboard while it is open) and the focus events name each item.
        names = self.t("退出")
        names = [names] if isinstance(names, str) else names
        key = lambda: subprocess.run(["xdotool", "key", "Up"], env=self.launch.desktop.env, check=True)
        quit_item = self.a.focused_by_keys(
            key, lambda n: self.a.role(n) == "menu item" and self.a.name(n) in names, 30)
        self.a.press(quit_item)
        self.until_ended()

    def until_ended(self):
        """Waits for the launch to end, reading the system-proxy state file as the program quits:
        scripts/launch removes its folder once the program has ended."""
        self.last_proxy = self.launch.system_proxy()
        deadline = time.monotonic() + 60
        while self.launch.process.poll() is None:
            if time.monotonic() > deadline:
                raise StepFailed("scripts/launch did not end")
            try:
                proxy = self.launch.system_proxy()
            except (OSError, ValueError):
                proxy = None
            if proxy is not None:
                self.last_proxy = proxy
            time.sleep(0.02)

    def nothing_left(self):
        left = self.launch.marked()
        if left:
            raise StepFailed("left running: " + "; ".join(" ".join(ds.command_line(p)) for p in left))
        if self.last_proxy is not None and self.last_proxy.get("ProxyEnable") != 0:
            raise StepFailed("the system proxy is left on: %r" % self.last_proxy)
        if os.path.exists(self.launch.session):
            raise StepFailed("the launch folder is left behind")

    @contextlib.contextmanager
    def own_desktop(self, prefix):
        """A desktop of the walk's own with its X connection; the launch, the connection and the
        desktop's folder end with it, whatever happened inside."""
        desktop = ds.Desktop(tempfile.mkdtemp(prefix=prefix)).open()
        try:
            self.x = ds.X(desktop.display)
            yield desktop
        finally:
            if self.launch:
                self.launch.stop()
            if self.x:
                self.x.close()
            desktop.close()
            shutil.rmtree(desktop.work, ignore_errors=True)

    def run(self):
        with self.own_desktop("e2e-desktop-") as desktop:
            self.start(desktop, "first")
            # Chinese runs fill the fields through the accessibility interface, English ones type.
            if self.language == "zh":
                signed_in = self.step("sign in with text set through the accessibility interface",
                                      self.sign_in_with_set_text)
            else:
                signed_in = self.step("sign in with typed keys", self.sign_in_with_typed_keys)
            if signed_in:
                self.signed_in_walk()
            else:
                print("skipped: the steps that need a signed-in program")
            if self.tray:
                self.step("quit through the tray", self.quit_through_the_tray)
            else:
                self.step("quit by closing the window", self.quit_by_closing_the_window)
            self.step("nothing the launch started is left", self.nothing_left)
        print("desktop walk passed (%s)%s" % (self.language, " with expected failures: " + ", ".join(self.expected)
                                              if self.expected else ""))


def main():
    # The Chinese walk quits by closing the window on a desktop without a tray; the English one
    # has a notification area and quits through the tray.
    def walk(args):
        tray = "--tray" in sys.argv or ("--no-tray" not in sys.argv and args[2] == "en")
        Walk(args[0], args[1], args[2], "--explore" in sys.argv, tray).run()

    return ds.run_walk(__doc__, ("zh", "en"), 330, "the walk", walk)


if __name__ == "__main__":
    sys.exit(main())
