#!/usr/bin/python3
"""Quitting with something open over the pages: the real program, started by scripts/launch in demo
mode, signed in through its accessibility interface, with the node picker open (then the window
closed) or with the gift-card dialog open (then quit through the tray). The program must end in
order, with code 0, and leave nothing running.

    desktop_quit.py <repository> <build folder> <node-picker|dialog>
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_session as ds  # noqa: E402
import desktop_walk as dw  # noqa: E402
from desktop_session import StepFailed  # noqa: E402


class QuitWalk(dw.Walk):
    def open_node_picker(self):
        self.press(dw.CONTROL, "节点管理")
        self.find("label", "选择节点", 30)
        # The picker has listed the nodes (its breathing cards are what ended the program).
        self.a.find(contains="演示节点 A", timeout=60)

    def open_gift_card_dialog(self):
        self.press(dw.CONTROL, "订阅方案")
        self.press(dw.CONTROL, "兑换礼品卡", 60)
        self.find(dw.CONTROL, "取消", 30)

    def ended_with_code_zero(self):
        code = self.launch.process.returncode
        if code != 0:
            reason = " (signal %s)" % signal.Signals(code - 128).name if code > 128 and code - 128 < 65 else ""
            raise StepFailed("the program ended with code %s%s" % (code, reason))

    def run_quit(self, what):
        with self.own_desktop("e2e-quit-") as desktop:
            self.launch = ds.Launch(desktop, self.repo, self.build, self.language, what, tray=self.tray)

            def launch():
                self.launch.start()
                self.a = ds.Accessible(self.launch.pid)

            self.step("start the program through scripts/launch", launch)
            self.step("the sign-in screen shows", self.sign_in_screen_shows)
            self.step("sign in", self.sign_in_with_set_text)
            self.step("dismiss the notice", self.dismiss_notice)
            if what == "node-picker":
                self.step("open the node picker", self.open_node_picker)
                self.step("quit by closing the window", self.quit_by_closing_the_window)
            else:
                self.step("open the gift-card dialog", self.open_gift_card_dialog)
                self.step("quit through the tray", self.quit_through_the_tray)
            self.step("the program ended with code 0", self.ended_with_code_zero)
            self.step("nothing the launch started is left", self.nothing_left)
        print("quit check passed (%s)" % what)


def main():
    # The dialog is left through the tray, which needs a notification area.
    return ds.run_walk(__doc__, ("node-picker", "dialog"), 200, "the check", lambda args: QuitWalk(
        args[0], args[1], "zh", tray=args[2] == "dialog", out_name="quit-" + args[2]).run_quit(args[2]))


if __name__ == "__main__":
    sys.exit(main())
