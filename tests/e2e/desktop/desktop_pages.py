#!/usr/bin/python3
"""Every page, sheet and dialog a user reaches from the rail and the account tab, read as a screen
reader reads them: the real program started by scripts/launch in demo mode, driven through its
accessibility interface. On each: every control has a role and a name, and the figures, records and
messages it shows are in the tree. A failing step prints the tree and saves a screenshot under
<build>/e2e-desktop/pages-<language>/.

    desktop_pages.py <repository> <build folder> <zh|en> [--explore]
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_walk as dw  # noqa: E402
import desktop_session as ds  # noqa: E402
from desktop_session import StepFailed, wait_until  # noqa: E402

CONTROL = dw.CONTROL
DATE = re.compile(r"\d{4}-\d{2}-\d{2}")
DIGIT = re.compile(r"\d")


class PagesWalk(dw.Walk):
    def __init__(self, repo, build, language, explore=False):
        super().__init__(repo, build, language, explore, tray=False, out_name="pages-" + language)

    # ---- reading

    def names(self, role=None):
        return [self.a.name(n) for n in self.a.walk() if role is None or self.a.role(n) == role]

    def forms(self, zh):
        forms = self.t(zh)
        return [forms] if isinstance(forms, str) else forms

    def label(self, zh, pattern=DIGIT, timeout=30.0):
        """A label that begins with the text (in the run's language) and holds the pattern: a figure
        with its label, read as one."""
        forms = self.forms(zh)

        def found():
            for name in self.names("label"):
                if any(name.startswith(f) for f in forms) and pattern.search(name[len(forms[0]):] or name):
                    return name
            return None

        return wait_until("a label %r with %s" % (forms, pattern.pattern), found, timeout)

    def labels_matching(self, pattern, count=1, timeout=30.0):
        def found():
            hits = [n for n in self.names("label") if pattern.search(n)]
            return hits if len(hits) >= count else None

        return wait_until("%d labels matching %s" % (count, pattern.pattern), found, timeout)

    def check(self, page, readable=None):
        """The two checks of a page: its controls, then what it shows."""
        self.named_controls(page)
        if readable:
            self.step("what the %s shows is readable" % page, readable)

    def back(self):
        self.press(CONTROL, "后退", 30)

    def escape(self):
        self.key("Escape")

    # ---- the surfaces

    def finance(self):
        self.open_account()
        self.press(CONTROL, "财务中心")
        self.find("label", "财务中心", 60)

    def finance_readable(self):
        self.label("账户余额")
        self.label("佣金余额")
        self.press(CONTROL, "余额流水")
        self.labels_matching(DATE)

    def top_up(self):
        # A preset amount, then pay: the top-up's order.
        presets = wait_until("the preset amounts", lambda: [
            n for n in self.a.find_all("radio button") if self.a.name(n).startswith("¥")], 30)
        self.press_node(presets[0])
        self.press(CONTROL, "去支付")
        self.find(CONTROL, "稍后支付", 60)

    def top_up_readable(self):
        self.labels_matching(re.compile(r"USDT"))
        self.labels_matching(re.compile(r"^¥\d"))

    def close_top_up(self):
        self.press(CONTROL, "稍后支付")
        self.a.gone(CONTROL, self.t("稍后支付"), timeout=30)

    def promotion(self):
        self.open_account()
        self.press(CONTROL, "推广中心")
        self.find("label", "推广中心", 60)

    def promotion_readable(self):
        self.label("可提现佣金")
        self.label("直推")
        self.labels_matching(DATE)

    def dialog_from(self, zh, wait_for):
        self.press(CONTROL, zh)
        self.find(CONTROL, wait_for, 30)

    def close_dialog(self, marker, zh="取消", role=CONTROL):
        """Presses the dialog's `zh` and waits for its `marker` (a control or a label) to go."""
        nodes = self.a.find_all(CONTROL, self.forms(zh))
        if not nodes:
            raise StepFailed("no %r" % zh)
        # The dialog's, over anything of the page with the same name: the last one in the tree.
        self.press_node(nodes[-1])
        self.a.gone(role, self.forms(marker), timeout=30)

    def invite(self):
        self.press(CONTROL, "邀请好友")
        self.a.find(contains=self.t("我的邀请码"), timeout=60)

    def invite_readable(self):
        self.label("可用佣金", re.compile(r"."))
        self.labels_matching(re.compile(r"^¥\d"), 3)
        self.labels_matching(DATE)

    def security(self):
        self.open_account()
        self.press(CONTROL, "账号与安全")
        self.find("label", "账号与安全", 60)

    def security_readable(self):
        self.a.find(contains=dw.EMAIL, timeout=30)

    def proxy_settings(self):
        self.press(CONTROL, "连接控制")
        self.press(CONTROL, "代理设置")
        self.find("label", "代理设置", 60)

    def proxy_settings_readable(self):
        # The switches are read by their rows' titles and tell their state.
        for zh in ("TUN 模式", "不走代理（黑名单）", "强制走代理（白名单）"):
            self.find("check box", zh, 30)

    def custom_rules(self):
        # The row, not its switch of the same name.
        self.press("push button", "不走代理（黑名单）")
        self.find(CONTROL, "添加", 60)

    def add_entry(self):
        self.press(CONTROL, "添加")
        # The dialog's button beside the page's, once the dialog shows: the last one in the tree.
        buttons = wait_until("the add dialog's button",
                             lambda: self.a.find_all(CONTROL, self.forms("添加"))[1:] and
                             self.a.find_all(CONTROL, self.forms("添加")), 30)
        box = wait_until("the add dialog's box", lambda: (self.a.find_all("text") or [None])[-1], 30)
        self.named_controls("add dialog")
        self.a.set_text(box, "a11y-walk.example")
        wait_until("the box to hold the entry", lambda: self.a.text(box) == "a11y-walk.example", 10)
        self.press_node(buttons[-1])
        self.find(CONTROL, "a11y-walk.example", 30)

    def undo_delete(self):
        row = self.find(CONTROL, "a11y-walk.example", 30)
        # The row's delete button comes after its switch.
        bins = [n for n in self.a.walk(row) if self.a.name(n) in self.forms("删除")]
        if not bins:
            raise StepFailed("the row has no delete button")
        self.press_node(bins[0])
        # The snack says what went and offers the undo as a button.
        message = "已删除 {t}"
        forms = [f.replace("{t}", "a11y-walk.example") for f in self.forms(message)]
        wait_until("the snack %r" % forms, lambda: [n for n in self.names() if n in forms], 30)
        self.press(CONTROL, "撤销", 30)
        self.find(CONTROL, "a11y-walk.example", 30)

    def edit_refused(self):
        self.press(CONTROL, "a11y-walk.example")
        self.find(CONTROL, "保存", 30)
        self.named_controls("edit dialog")
        field = [n for n in self.a.find_all("text") if self.a.text(n) == "a11y-walk.example"]
        if not field:
            raise StepFailed("no field holds the entry")
        before = set(self.names("label"))
        self.a.set_text(field[0], "bad entry!")
        self.press(CONTROL, "保存")
        # The refusal shows as a new label in the dialog.
        wait_until("the refusal's line", lambda: set(self.names("label")) - before, 30)
        self.close_dialog("保存")

    def rules_menu(self):
        self.press(CONTROL, "更多")
        self.find(CONTROL, "导出到剪贴板", 30)

    def close_menu(self):
        self.escape()
        self.a.gone(CONTROL, self.t("导出到剪贴板"), timeout=30)

    def multi_select(self):
        self.press(CONTROL, "多选")
        self.find(CONTROL, "退出多选", 30)

    def leave_multi_select(self):
        self.press(CONTROL, "退出多选")
        self.find(CONTROL, "后退", 30)
        self.a.gone(CONTROL, self.t("退出多选"), timeout=30)

    def clean_up_entry(self):
        row = self.find(CONTROL, "a11y-walk.example", 30)
        bins = [n for n in self.a.walk(row) if self.a.name(n) in self.forms("删除")]
        self.press_node(bins[0])
        self.a.gone(CONTROL, "a11y-walk.example", timeout=30)

    def node_picker(self):
        self.press(CONTROL, "节点管理")
        self.find("label", "选择节点", 30)
        self.find(CONTROL, "刷新", 30)

    def node_picker_readable(self):
        for node in ("演示节点 A · 本机", "演示节点 B · 本机"):
            self.a.find(contains=node, timeout=60)

    def close_sheet(self, zh):
        self.escape()
        self.a.gone("label", self.t(zh), timeout=30)

    def speed_test(self):
        self.press(CONTROL, "测速")
        self.find(CONTROL, "重新测速", 30)

    def speed_test_readable(self):
        # Each row reads its node and, once measured, its latency.
        wait_until("measured rows", lambda: len([n for n in self.names() if "演示节点" in n and re.search(
            r"\d+ ?ms|" + "|".join(re.escape(x) for x in self.forms("超时")), n)]) >= 2, 60)

    def gift_card(self):
        self.press(CONTROL, "订阅方案")
        self.press(CONTROL, "兑换礼品卡", 60)
        self.find(CONTROL, "立即兑换", 30)

    def gift_card_refused(self):
        before = set(self.names("label"))
        field = wait_until("the code field", lambda: (self.a.find_all("text") or [None])[-1], 30)
        self.a.set_text(field, "INVALIDCODE")
        self.press(CONTROL, "立即兑换")
        wait_until("the refusal's line", lambda: set(self.names("label")) - before, 30)

    def language_choice(self):
        self.open_account()
        self.press(CONTROL, "语言 / Language")
        self.find(CONTROL, "English" if self.language == "zh" else "简体中文", 30)

    def close_language(self):
        self.escape()
        self.a.gone(CONTROL, "English" if self.language == "zh" else "简体中文", timeout=30)

    def legal(self, entry, title):
        self.open_account()
        self.press(CONTROL, entry)
        self.find(CONTROL, "后退", 60)
        self.find("label", title, 30)

    def legal_readable(self):
        # Its sections: more than the title.
        wait_until("the sections", lambda: len([n for n in self.names("label") if len(n) > 20]) >= 2, 30)

    def browser(self):
        self.press(CONTROL, "公告 / 浏览器")
        self.find(CONTROL, "关闭浏览器", 60)

    def browser_readable(self):
        locks = self.forms("加密连接") + self.forms("未加密连接")
        wait_until("the lock", lambda: [n for n in self.a.find_all(CONTROL) if self.a.name(n) in locks], 60)

    def close_browser(self):
        self.press(CONTROL, "关闭浏览器")
        self.a.gone(CONTROL, self.t("关闭浏览器"), timeout=60)

    # ---- the walk

    def signed_in_walk(self):
        s = self.step
        s("dismiss the notice", self.dismiss_notice)

        s("open the finance centre", self.finance)
        self.check("finance centre", self.finance_readable)
        s("open a top-up", self.top_up)
        self.check("top-up dialog", self.top_up_readable)
        s("close the top-up", self.close_top_up)
        s("leave the finance centre", self.back)

        s("open the promotion centre", self.promotion)
        self.check("promotion centre", self.promotion_readable)
        s("open the withdrawal", lambda: self.dialog_from("申请提现", "提交"))
        self.named_controls("withdrawal dialog")
        s("close the withdrawal", lambda: self.close_dialog("提交"))
        s("open the transfer", lambda: self.dialog_from("转入余额", "取消"))
        self.named_controls("transfer dialog")
        s("close the transfer", lambda: self.close_dialog("佣金转余额", role="label"))
        s("leave the promotion centre", self.back)

        s("open the account security", self.security)
        self.check("account security page", self.security_readable)
        s("leave the account security", self.back)

        s("open the invite page", self.invite)
        self.check("invite page", self.invite_readable)
        s("leave the invite page", self.back)

        s("open the proxy settings", self.proxy_settings)
        self.check("proxy settings", self.proxy_settings_readable)
        s("open the custom rules", self.custom_rules)
        self.named_controls("custom rules")
        s("add an entry", self.add_entry)
        self.named_controls("custom rules with an entry")
        s("delete it and undo from the snack", self.undo_delete)
        s("an edit refused says why", self.edit_refused)
        s("open the rules menu", self.rules_menu)
        self.named_controls("rules menu")
        s("close the rules menu", self.close_menu)
        s("enter multi-select", self.multi_select)
        self.named_controls("multi-select")
        s("leave multi-select: back is back", self.leave_multi_select)
        s("remove the entry", self.clean_up_entry)
        s("leave the custom rules", self.back)
        s("leave the proxy settings", self.back)

        s("open the node picker", self.node_picker)
        self.check("node picker", self.node_picker_readable)
        s("close the node picker", lambda: self.close_sheet("选择节点"))

        s("open the speed test", self.speed_test)
        self.check("speed test", self.speed_test_readable)
        s("close the speed test", lambda: self.close_dialog("重新测速", "关闭"))

        s("open the gift card", self.gift_card)
        self.named_controls("gift card dialog")
        s("a refused code says why", self.gift_card_refused)
        s("close the gift card", lambda: self.close_dialog("立即兑换"))

        s("open the language choice", self.language_choice)
        self.named_controls("language choice")
        s("close the language choice", self.close_language)

        for entry, title, page in (("服务条款", "服务条款", "terms"), ("隐私协议", "隐私政策", "privacy policy")):
            s("open the %s" % page, lambda entry=entry, title=title: self.legal(entry, title))
            self.check(page, self.legal_readable)
            s("leave the %s" % page, self.back)

        # Under the sanitizers the browser's Chromium (not built for them) crawls; the browser's
        # page is read in the normal build.
        if not os.environ.get("QUORVI_SANITIZER_REPORTS"):
            s("open the browser", self.browser)
            self.check("browser", self.browser_readable)
            s("close the browser", self.close_browser)


def main():
    def walk(args):
        PagesWalk(args[0], args[1], args[2], "--explore" in sys.argv).run()
        print("desktop pages passed (%s)" % args[2])

    return ds.run_walk(__doc__, ("zh", "en"), 330, "the walk", walk)


if __name__ == "__main__":
    sys.exit(main())
