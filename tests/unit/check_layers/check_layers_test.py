#!/usr/bin/env python3
"""The layer check run over small source trees: what it lets through and what it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), '..', '..', '..', 'tools', 'check_layers', 'check_layers.py')


def run_check(files, folders=()):
    """Writes `files` (path -> text) under a temporary root and runs the check; (code, errors)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        done = subprocess.run(
            [sys.executable, SCRIPT, '--root', root, '--base', 'core', '--ui', 'ui',
             '--screens', 'ui/screens', '--page-header', '*_screen.h', '*_page.h']
            + (['--folder', *folders] if folders else []),
            capture_output=True, text=True)
        return done.returncode, done.stderr


def inc(path):
    return '#include "%s"\n' % path


class ScreenIncludes(unittest.TestCase):
    TREE = {
        'core/clock.h': '',
        'ui/kit/page_stack.h': inc('core/clock.h'),
        'ui/screens/finance/finance_center_screen.h': inc('ui/kit/page_stack.h'),
        'ui/screens/finance/fin_row.h': '',
        'ui/screens/legal/legal_page.h': '',
        'ui/screens/promo/promo_screen.h': '',
    }

    def check_with(self, path, text):
        files = dict(self.TREE)
        files[path] = text
        return run_check(files)

    def test_opening_another_screens_page_passes(self):
        for target in ('ui/screens/finance/finance_center_screen.h', 'ui/screens/legal/legal_page.h'):
            with self.subTest(target=target):
                code, errors = self.check_with('ui/screens/account/account_screen.cpp', inc(target))
                self.assertEqual(code, 0, errors)

    def test_own_folder_and_kit_pass(self):
        code, errors = self.check_with('ui/screens/finance/finance_center_screen.cpp',
                                       inc('ui/screens/finance/fin_row.h') + inc('ui/kit/page_stack.h'))
        self.assertEqual(code, 0, errors)

    def test_reaching_into_another_screen_is_refused(self):
        # Headers too, and a page's own source file is not a page header.
        for path, target in (('ui/screens/promo/promo_screen.cpp', 'ui/screens/finance/fin_row.h'),
                             ('ui/screens/promo/promo_screen.h', 'ui/screens/finance/fin_row.h'),
                             ('ui/screens/promo/sub/part.cpp', 'ui/screens/finance/fin_row.h')):
            with self.subTest(path=path):
                code, errors = self.check_with(path, inc(target))
                self.assertEqual(code, 1)
                self.assertIn('%s includes "%s"' % (path, target), errors)

    def test_commented_out_include_is_ignored(self):
        code, errors = self.check_with('ui/screens/promo/promo_screen.cpp',
                                       '// ' + inc('ui/screens/finance/fin_row.h'))
        self.assertEqual(code, 0, errors)


class BaseLayer(unittest.TestCase):
    def test_base_reaching_the_ui_is_refused(self):
        code, errors = run_check({'ui/kit/a.h': '', 'core/b.cpp': inc('ui/kit/a.h')})
        self.assertEqual(code, 1)
        self.assertIn('cannot reach the UI library', errors)

    def test_folders_including_each_other_are_refused(self):
        code, errors = run_check({'core/a.h': inc('ui/b.h'), 'ui/b.h': inc('core/a.h')})
        self.assertEqual(code, 1)
        self.assertIn('folders include each other', errors)



class UiFolders(unittest.TestCase):
    """With ui/'s folders counted one by one, a loop among them is refused like one between
    top-level folders."""
    FOLDERS = ('ui/kit', 'ui/widgets', 'ui/theme', 'ui/screens/*')

    def test_a_loop_among_ui_folders_is_refused(self):
        for files in (
            {'ui/kit/page.cpp': inc('ui/widgets/button.h'), 'ui/widgets/button.h': inc('ui/kit/tap.h'),
             'ui/kit/tap.h': ''},
            # Through a third folder.
            {'ui/kit/page.cpp': inc('ui/widgets/button.h'), 'ui/widgets/button.h': inc('ui/theme/colors.h'),
             'ui/theme/colors.h': inc('ui/kit/tap.h'), 'ui/kit/tap.h': ''},
        ):
            with self.subTest(files=sorted(files)):
                code, errors = run_check(files, self.FOLDERS)
                self.assertEqual(code, 1)
                self.assertIn('folders include each other', errors)
                self.assertIn('ui/kit/page.cpp -> ui/widgets/button.h', errors)

    def test_layers_in_one_direction_pass(self):
        code, errors = run_check({'ui/widgets/button.h': inc('ui/kit/tap.h'), 'ui/kit/tap.h': inc('ui/theme/c.h'),
                                  'ui/theme/c.h': '', 'ui/screens/home/home_screen.cpp': inc('ui/widgets/button.h')},
                                 self.FOLDERS)
        self.assertEqual(code, 0, errors)

    def test_screens_opening_each_others_pages_are_a_loop(self):
        code, errors = run_check({'ui/screens/plans/plans_screen.cpp': inc('ui/screens/orders/orders_screen.h'),
                                  'ui/screens/orders/orders_screen.h': '',
                                  'ui/screens/orders/orders_screen.cpp': inc('ui/screens/plans/plans_screen.h'),
                                  'ui/screens/plans/plans_screen.h': ''}, self.FOLDERS)
        self.assertEqual(code, 1)
        self.assertIn('ui/screens/orders, ui/screens/plans', errors)

    def test_base_reaching_a_ui_sub_folder_is_refused(self):
        code, errors = run_check({'ui/kit/a.h': '', 'core/b.cpp': inc('ui/kit/a.h')}, self.FOLDERS)
        self.assertEqual(code, 1)
        self.assertIn('cannot reach the UI library', errors)


if __name__ == '__main__':
    unittest.main()
