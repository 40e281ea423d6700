"""The page's summary and wrapper scripts, run natively over the cases they must decide.

The page imports these very files as text, so what passes here is what runs in the app.
"""

import json
import os
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNTIME_DIR = os.path.join(REPO, "page", "src", "runtime")
sys.path.insert(0, os.path.join(REPO, "tests", "fakes", "runtime-standin"))

from native_runtime import NativeRuntime, ScriptError  # noqa: E402


def read_script(name):
    with open(os.path.join(RUNTIME_DIR, name), encoding="utf-8", newline="") as file:
        return file.read()


SUMMARY = read_script("summary.py")
WRAPPER = read_script("wrapper.py")
FRAME_CSV = read_script("frame_csv.py")


class RuntimeCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.runtime = NativeRuntime(self.root.name)

    def tearDown(self):
        self.root.cleanup()

    def run_code(self, code, key=""):
        """Mirrors runCode: the code and the result's key are bound as names, then the wrapper runs."""
        self.runtime.set_global("user_code", code)
        self.runtime.set_global("result_key", key)
        output, fig_json = self.runtime.run(WRAPPER)
        if isinstance(output, list):
            return output[0], output[1]
        if isinstance(fig_json, str) and fig_json:
            return "plotly", fig_json
        return "string", output

    def summarize(self, head):
        self.runtime.set_global("csv_data", head)
        return self.runtime.run(SUMMARY)


class ScriptTextTest(unittest.TestCase):
    def test_scripts_have_their_exact_shape(self):
        summary = SUMMARY.split("\n")
        self.assertEqual(len(summary), 26)  # 25 lines and the line feed after the last
        self.assertEqual((summary[0], summary[24], summary[25]), ("", "df_info", ""))
        self.assertEqual(summary[20], '    return "\\n".join(info)')

        wrapper = WRAPPER.split("\n")
        self.assertEqual(len(wrapper), 51)
        self.assertEqual(wrapper[0], "")
        self.assertEqual(wrapper[24], "    exec(user_code, globals(), local_scope)")
        self.assertEqual(wrapper[49], "(output, fig_json)")
        self.assertEqual(wrapper[50], "    ")  # four spaces, no line feed after them
        self.assertNotIn("\r", SUMMARY + WRAPPER)


class WrapperTest(RuntimeCase):
    CASES = [
        ("a number", "x = 5", ("string", "5")),
        ("a text", "s = 'hi'", ("string", '"hi"')),
        ("a flag", "flag = True", ("string", "true")),
        ("only a print", "print('hello')\n", ("string", "hello")),
        ("quotes, backslashes and indentation as written",
         "def f():\n    return 'a\\\\b \"q\"'\nv = f()", ("string", json.dumps('a\\b "q"'))),
        ("the last name bound wins", "a = [1]\nb = {'k': 2}", ("string", '{"k": 2}')),
    ]

    def test_plain_results(self):
        for name, code, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(self.run_code(code), expected)

    def test_frame_bound_to_output_wins_over_a_later_number(self):
        kind, data = self.run_code("output = pd.DataFrame({'a': [1, 2]})\nn = 3")
        self.assertEqual(kind, "string")
        self.assertTrue(data.startswith("<table"))

    def test_a_figure_wins_over_a_later_frame_and_the_first_figure_is_taken(self):
        kind, data = self.run_code(
            "fig = go.Figure(layout={'title': {'text': 'first'}})\n"
            "fig2 = go.Figure(layout={'title': {'text': 'second'}})\n"
            "df2 = pd.DataFrame({'a': [1]})"
        )
        self.assertEqual(kind, "plotly")
        self.assertEqual(json.loads(data)["layout"]["title"]["text"], "first")

    def test_an_exception_is_an_error_with_the_codes_own_frames(self):
        kind, text = self.run_code("x = 1\ndef f():\n    return {}['col']\nf()")
        self.assertEqual(kind, "error")
        lines = text.split("\n")
        self.assertEqual(lines[0], "Traceback (most recent call last):")
        self.assertEqual(lines[-1], "KeyError: 'col'")
        self.assertIn('line 3, in f', text)
        self.assertNotIn("exec(user_code", text)  # the wrapper's own frame is left out

    def test_an_error_keeps_the_last_twenty_lines_and_a_syntax_error_counts(self):
        # Two functions in turn, since Python folds a frame repeated at once into one line;
        # they reach each other through arguments, as names bound by the code are not global.
        kind, text = self.run_code(
            "def a(n, a_, b_):\n    return b_(n - 1, a_, b_) if n else {}['k']\n"
            "def b(n, a_, b_):\n    return a_(n - 1, a_, b_)\n"
            "a(30, a, b)")
        self.assertEqual(kind, "error")
        self.assertEqual(len(text.split("\n")), 20)
        self.assertTrue(text.endswith("KeyError: 'k'"))
        kind, text = self.run_code("x = (")
        self.assertEqual(kind, "error")
        self.assertIn("SyntaxError", text)

    def test_printed_text_is_still_a_string(self):
        self.assertEqual(self.run_code("print('Traceback: not an error')"), ("string", "Traceback: not an error"))

    def test_exit_escapes_the_wrapper_as_a_failed_run(self):
        with self.assertRaises(ScriptError) as caught:
            self.run_code("raise SystemExit(1)")
        self.assertIn("SystemExit", str(caught.exception))

    def frame_csv(self, key):
        self.runtime.set_global("result_key", key)
        return self.runtime.run(FRAME_CSV)

    def test_the_shown_frame_is_kept_per_key_until_that_key_runs_again(self):
        self.assertIsNone(self.frame_csv("0"))  # nothing has run yet
        frame = "output = pd.DataFrame({'city': ['Oslo', 'Lyon, FR'], 'n': [1, 2]}, index=['a', 'b'])\nn = 3"
        self.run_code(frame, key="1")
        self.run_code("other = pd.DataFrame({'x': [9]})", key="2")
        expected = "',city,n\na,Oslo,1\nb,\"Lyon, FR\",2\n'"[1:-1]
        self.assertEqual(self.frame_csv("1"), expected)
        self.assertEqual(self.frame_csv("2"), ",x\n0,9\n")

        # A run of the same key that shows no table, or fails, drops its frame; others stay.
        for code in ("v = 5", "raise ValueError('bad')"):
            with self.subTest(code):
                self.run_code(frame, key="1")
                self.run_code(code, key="1")
                self.assertIsNone(self.frame_csv("1"))
                self.assertEqual(self.frame_csv("2"), ",x\n0,9\n")

    def test_stdout_is_restored_after_a_run_and_after_an_exception(self):
        before = sys.stdout
        for code in ("print('x')\ny = 1", "raise ValueError('v')"):
            with self.subTest(code):
                self.run_code(code)
                self.assertIs(sys.stdout, before)


class SummaryTest(RuntimeCase):
    def test_numeric_and_text_columns(self):
        summary = self.summarize("n,name\n1,a\n2,b\n4,c\n")
        self.assertEqual(
            summary.split("\n"),
            ["n (int64) - min:1, max:4, mean:2.33", "name (object) - a, b, c"],
        )

    def test_text_column_shows_at_most_three_values_in_order(self):
        summary = self.summarize("c\nz\ny\nz\nx\nw\n")
        self.assertEqual(summary, "c (object) - z, y, x")

    def test_figures_describe_the_head_only(self):
        lines = ["v"] + [str(i) for i in range(1, 150)]
        head = "\n".join(lines[:100])  # what readFirstLines keeps of a 150-line file
        self.assertEqual(self.summarize(head), "v (int64) - min:1, max:99, mean:50.00")

    def test_an_empty_head_fails(self):
        with self.assertRaises(ScriptError):
            self.summarize("")

    def test_a_summary_leaves_its_names_for_later_scripts(self):
        self.summarize("a\n1\n")
        self.assertEqual(self.run_code("rows = len(df)"), ("string", "1"))


class FileSystemTest(RuntimeCase):
    def test_written_files_are_opened_by_their_name(self):
        self.runtime.write_file("/data.csv", b"a\n7\n")
        self.assertEqual(self.run_code("v = int(pd.read_csv('data.csv')['a'][0])"), ("string", "7"))
        self.assertTrue(self.runtime.is_file("/data.csv"))
        self.assertIn("data.csv", self.runtime.readdir("/"))
        self.runtime.unlink("/data.csv")
        self.assertFalse(self.runtime.is_file("/data.csv"))


if __name__ == "__main__":
    unittest.main()
