#!/usr/bin/python3
"""The pages run of bench_startup: signs the program in through its window, as a user does, then
opens and closes every page of the signed-in window round after round. Before each measuring point
it prints "measure <label>" and waits for a line on its standard input (the bench samples the
program's memory in between). The program is driven through its accessibility interface.

    page_rounds.py <program's pid> <rounds> [--explore]

The environment gives the display, the session bus and the accessibility bus (AT_SPI_BUS_ADDRESS).
PAGE_ROUNDS_HOLD (seconds) keeps the program at rest after the last round before the run ends, for
a heap profiler to take its state there.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "desktop"))
import desktop_session as ds  # noqa: E402
from desktop_session import StepFailed, wait_until  # noqa: E402

EMAIL = "demo@quorvi.test"
PASSWORD = "demo-pass"
CONTROL = ["push button", "button", "check box", "page tab", "radio button", "toggle button", "filler"]
# Quiet time before a measuring point: closing animations end and deferred deletes run.
SETTLE = 3.0


class Rounds:
    def __init__(self, pid, explore):
        self.a = ds.Accessible(pid)
        self.x = ds.X(os.environ["DISPLAY"])
        self.pid = pid
        self.explore = explore

    def measure(self, label):
        time.sleep(SETTLE)
        print("measure " + label, flush=True)
        if not sys.stdin.readline():
            raise StepFailed("the bench went")

    def find(self, zh, role=CONTROL, timeout=30.0):
        def match():
            nodes = self.a.find_all(role, contains=zh)
            exact = [n for n in nodes if self.a.name(n) == zh]
            ranked = exact + [n for n in nodes if n not in exact]
            # A control that can be pressed before a barrier of the same name.
            ranked.sort(key=lambda n: not self.a.has_press(n))
            return (ranked or [None])[0]

        return wait_until("%r" % zh, match, timeout)

    def press(self, zh, timeout=30.0):
        self.a.press(self.find(zh, timeout=timeout))

    def click_top(self):
        """A click near the top of the main window, on the barrier above a sheet."""
        windows = wait_until("the program's window", lambda: self.x.windows_of(self.pid), 30)
        window = max(windows, key=self.x.area)
        subprocess.run(["xdotool", "mousemove", "--window", str(window.id), "640", "30", "click", "1"], check=True)

    def sign_in(self):
        wait_until("the program on the accessibility bus", self.a.application, 60)
        account = self.find("账号 / 用户名 / 邮箱", "text", 60)
        password = self.find("密码", "password text")
        self.a.set_text(account, EMAIL)
        self.a.set_text(password, PASSWORD)
        wait_until("the account field to hold the text", lambda: self.a.text(account) == EMAIL, 10)
        self.press("登录")
        # The demo greets every sign-in with a notice.
        title = self.a.find("label", "欢迎体验演示版", timeout=60)
        dialog = self.a.parent(self.a.parent(title))
        controls = [n for n in self.a.walk(dialog) if self.a.is_control(n) and n != dialog]
        self.a.press(controls[-1])
        self.a.gone(contains="欢迎体验演示版", timeout=30)
        self.find("未连接", timeout=60)

    def sub_page(self, opener, marker):
        """A page pushed over the tab: open it, wait for it, leave through its back button."""
        self.press(opener)
        self.a.find(contains=marker, timeout=60)
        back = self.find("后退", timeout=30)
        if self.explore:
            self.a.dump()
        self.a.press(back)
        self.a.gone(CONTROL, "后退", timeout=60)

    def overlay(self, opener, marker, close="关闭", exact=False):
        """A sheet or dialog over the window: open it, wait for it, close it by its close control,
        else by a click on the barrier above it."""
        self.press(opener)
        shown = {"name": marker} if exact else {"contains": marker}
        self.a.find(timeout=60, **shown)
        if self.explore:
            self.a.dump()
        if close:
            self.press(close)
        else:
            self.click_top()
        self.a.gone(timeout=60, **shown)

    def tab(self, name, marker):
        self.press(name)
        self.a.find(contains=marker, timeout=60)
        if self.explore:
            self.a.dump()

    def round(self):
        self.overlay("节点管理", "选择节点", close=None, exact=True)
        self.overlay("测速", "重新测速")
        self.tab("订阅方案", "基础套餐")
        self.tab("账户信息", EMAIL)
        for opener, marker in (("财务中心", "财务中心"), ("推广中心", "推广中心"), ("账号与安全", "账号与安全"),
                               ("电视扫码", "电视扫码登录"), ("服务条款", "服务条款"), ("隐私协议", "隐私")):
            self.sub_page(opener, marker)
        self.overlay("关于", "安全、快速")
        self.tab("连接控制", "未连接")
        self.sub_page("邀请好友", "我的邀请码")
        self.sub_page("代理设置", "代理设置")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    rounds = Rounds(int(args[0]), "--explore" in sys.argv)
    try:
        rounds.sign_in()
        rounds.measure("signed-in")
        for i in range(int(args[1])):
            rounds.round()
            rounds.measure("round-%d" % (i + 1))
    except StepFailed as e:
        print("failed: %s" % e, flush=True)
        rounds.a.dump(sys.stderr)
        return 1
    time.sleep(float(os.environ.get("PAGE_ROUNDS_HOLD", "0")))
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
