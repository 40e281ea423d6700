"""The page's summary and wrapper scripts, run natively over the cases they must decide.

The page imports these very files as text, so what passes here is what runs in the app.
"""

import base64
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

    def run_wrapper(self, code, key=""):
        """Mirrors runCode: the code and the result's key are bound as names, then the wrapper runs."""
        self.runtime.set_global("user_code", code)
        self.runtime.set_global("result_key", key)
        return self.runtime.run(WRAPPER)

    def run_code(self, code, key=""):
        """The result's type and data, as the page keeps them."""
        result = self.run_wrapper(code, key)
        return result["type"], result.get("data", result.get("images"))

    def summarize(self, head):
        self.runtime.set_global("csv_data", head)
        return self.runtime.run(SUMMARY)


class ScriptTextTest(unittest.TestCase):
    def test_summary_has_its_exact_shape(self):
        summary = SUMMARY.split("\n")
        self.assertEqual(len(summary), 26)  # 25 lines and the line feed after the last
        self.assertEqual((summary[0], summary[24], summary[25]), ("", "df_info", ""))
        self.assertEqual(summary[20], '    return "\\n".join(info)')
        self.assertNotIn("\r", SUMMARY + WRAPPER)


def table_rows(html):
    return html.split("<tbody>")[1].count("<tr>")


def table_columns(html):
    return html.split("</thead>")[0].count("<th>") - 1  # less the index's corner


class WrapperTest(RuntimeCase):
    # Each rule for the value shown, in its order, and how values read.
    CASES = [
        ("a number", "x = 5", ("string", "5")),
        ("a text", "s = 'hi'", ("string", '"hi"')),
        ("a flag", "flag = True", ("string", "true")),
        ("only a print", "print('hello')\n", ("string", "hello")),
        ("quotes, backslashes and indentation as written",
         "def f():\n    return 'a\\\\b \"q\"'\nv = f()", ("string", json.dumps('a\\b "q"'))),
        ("a final expression", "x = 5\nx * 2", ("string", "10")),
        ("a call returning None shows the print", "x = 5\nprint('p')", ("string", "p")),
        ("the name the final statement assigns", "a = 1\nb = 2\na = a + 5", ("string", "6")),
        ("an augmented assignment", "a = [1]\nb = 2\na += [3]", ("string", "[1, 3]")),
        ("several targets: the last", "a, b = 1, 2", ("string", "2")),
        ("a name bound to None shows the print", "print('p')\nx = None", ("string", "p")),
        ("a helper function sees imports and names",
         "import math\nk = 2\ndef helper(x):\n    return math.sqrt(x) * k\n"
         "def f(x):\n    return helper(x)\nf(16)", ("string", "8.0")),
        ("a comprehension in a function sees the code's names",
         "k = 3\ndef g():\n    return [k * i for i in range(3)]\ng()", ("string", "[0, 3, 6]")),
        ("a numpy scalar", "import numpy as np\nnp.int64(4)", ("string", "4")),
        ("a numpy float", "import numpy as np\nnp.float64(2.5)", ("string", "2.5")),
        ("a numpy array", "import numpy as np\nnp.arange(3)", ("string", "[0, 1, 2]")),
        ("a pandas index", "pd.Index(['a', 'b'])", ("string", '["a", "b"]')),
        ("a tuple as its repr", "(1, 'a')", ("string", "(1, 'a')")),
        ("a value JSON cannot write", "d = {'n': pd.Timestamp('2024-01-02')}",
         ("string", "{'n': Timestamp('2024-01-02 00:00:00')}")),
        ("a long array as numpy summarises it", "import numpy as np\nnp.zeros(5000, dtype=int)",
         ("string", "array([0, 0, 0, ..., 0, 0, 0])")),
    ]

    def test_the_value_shown(self):
        for name, code, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(self.run_code(code), expected)

    def test_frames_and_series_show_as_tables(self):
        cases = [
            ("a final expression over the frame", "df = pd.DataFrame({'x': [3, 1, 2]})\ndf.loc[df.x.idxmin()]",
             ["<th>1</th>", "<th>x</th>"]),
            ("a series as its frame", "s = pd.Series([4, 5], name='n')", ["<th>n</th>", "<td>5</td>"]),
            ("a modified column", "df = pd.DataFrame({'x': [1]})\nn = 2\ndf['y'] = df.x * 7", ["<th>y</th>", "<td>7</td>"]),
            ("a modified cell", "df = pd.DataFrame({'x': [1]})\nn = 2\ndf.loc[0, 'x'] = 9", ["<td>9</td>"]),
            ("a frame named output after a print",
             "output = pd.DataFrame({'o': [1]})\nprint('done')", ["<th>o</th>"]),
            ("a styled frame as its frame", "pd.DataFrame({'st': [1]}).style", ["<th>st</th>"]),
        ]
        for name, code, parts in cases:
            with self.subTest(name):
                result = self.run_wrapper(code)
                self.assertEqual(result["type"], "string")
                self.assertTrue(result["data"].startswith("<table"))
                for part in parts:
                    self.assertIn(part, result["data"])

    def test_printed_text_stays_above_a_value(self):
        result = self.run_wrapper("print('rows:')\nprint(3)\ndf = pd.DataFrame({'a': [1]})")
        self.assertEqual(result["printed"], "rows:\n3")
        self.assertTrue(result["data"].startswith("<table"))
        self.assertNotIn("printed", self.run_wrapper("print('only')"))

    def test_a_big_frame_shows_its_leading_part_and_its_real_size(self):
        result = self.run_wrapper("big = pd.DataFrame([[r] * 150 for r in range(2500)])", key="5")
        self.assertEqual((result["rows"], result["columns"]), (2500, 150))
        self.assertEqual((table_rows(result["data"]), table_columns(result["data"])), (1000, 100))
        self.assertEqual(self.frame_csv("5").count("\n"), 2501)  # the download has every row

    def test_names_live_on_across_runs(self):
        self.run_code("import math\nbase = 10\ndef twice(x):\n    return 2 * x")
        self.assertEqual(self.run_code("twice(base) + math.floor(1.5)"), ("string", "21"))
        # What an earlier run bound is not shown again as this run's result.
        self.run_code("output = pd.DataFrame({'a': [1]})\nfig = go.Figure()")
        self.assertEqual(self.run_code("print('later')"), ("string", "later"))

    def figure_title(self, code):
        kind, data = self.run_code(code)
        self.assertEqual(kind, "plotly")
        return json.loads(data)["layout"]["title"]["text"]

    def test_the_figure_shown_or_else_the_last_one_bound(self):
        figure = "go.Figure(layout={'title': {'text': '%s'}})"
        cases = [
            ("the last bound", f"a = {figure % 'first'}\nb = {figure % 'second'}\nn = 1", "second"),
            ("the last rebound", f"a = {figure % 'first'}\nb = {figure % 'second'}\na = a", "first"),
            ("shown wins over bound later", f"a = {figure % 'shown'}\na.show()\nb = {figure % 'later'}", "shown"),
            ("shown via plotly.io", f"a = {figure % 'io'}\npio.show(a)\nb = {figure % 'later'}", "io"),
            ("a figure as the final expression", f"{figure % 'final'}.update_layout(height=300)", "final"),
            ("bound over a later frame", f"a = {figure % 'fig'}\ndf = pd.DataFrame({{'x': [1]}})", "fig"),
        ]
        for name, code, title in cases:
            with self.subTest(name):
                self.assertEqual(self.figure_title(code), title)

    def test_matplotlib_figures_become_pngs_and_are_closed(self):
        cases = [
            ("pyplot's open figure", "import matplotlib.pyplot as plt\nplt.plot([1, 2])\nn = 3", 1),
            ("shown, then closed", "import matplotlib.pyplot as plt\nplt.plot([1, 2])\nplt.show()\nplt.close()", 1),
            ("two figures", "import matplotlib.pyplot as plt\nplt.figure()\nplt.plot([1])\nplt.figure()\nplt.bar([1], [2])", 2),
            ("a frame's plot without an import", "pd.DataFrame({'x': [1, 3]}).plot()", 1),
        ]
        for name, code, count in cases:
            with self.subTest(name):
                kind, images = self.run_code(code)
                self.assertEqual(kind, "image")
                self.assertEqual(len(images), count)
                for image in images:
                    self.assertTrue(base64.b64decode(image).startswith(b"\x89PNG\r\n\x1a\n"))
                self.assertEqual(self.run_code("import matplotlib.pyplot as plt\nlen(plt.get_fignums())"), ("string", "0"))

    def test_an_exception_is_an_error_with_the_codes_own_frames(self):
        result = self.run_wrapper("x = 1\ndef f():\n    return {}['col']\nprint('before')\nf()")
        self.assertEqual((result["type"], result["raised"], result["printed"]), ("error", True, "before"))
        lines = result["data"].split("\n")
        self.assertEqual(lines[0], "Traceback (most recent call last):")
        self.assertEqual(lines[-1], "KeyError: 'col'")
        self.assertIn("line 3, in f\n    return {}['col']", result["data"])  # with the code's own line
        self.assertNotIn("exec(", result["data"])  # the wrapper's own frames are left out

    def test_an_error_keeps_the_last_twenty_lines_and_syntax_errors_and_exits_count(self):
        # Two functions in turn, since Python folds a frame repeated at once into one line.
        kind, text = self.run_code(
            "def a(n):\n    return b(n - 1) if n else {}['k']\n"
            "def b(n):\n    return a(n - 1)\n"
            "a(30)")
        self.assertEqual(kind, "error")
        self.assertEqual(len(text.split("\n")), 20)
        self.assertTrue(text.endswith("KeyError: 'k'"))
        for code, last in (("x = (", "SyntaxError: '(' was never closed"), ("raise SystemExit(1)", "SystemExit: 1")):
            with self.subTest(code):
                kind, text = self.run_code(code)
                self.assertEqual(kind, "error")
                self.assertEqual(text.split("\n")[-1], last)

    def test_a_completed_run_is_never_an_error(self):
        result = self.run_wrapper("class B:\n    def __repr__(self):\n        raise RuntimeError('no repr')\nprint('p')\nB()")
        self.assertEqual(result["type"], "string")
        self.assertEqual(result["data"], "p\nThe result could not be shown: RuntimeError: no repr")

    def test_printed_text_is_still_a_string(self):
        self.assertEqual(self.run_code("print('Traceback: not an error')"), ("string", "Traceback: not an error"))

    def frame_csv(self, key):
        self.runtime.set_global("result_key", key)
        return self.runtime.run(FRAME_CSV)

    def test_the_shown_frame_is_kept_per_key_until_that_key_runs_again(self):
        self.assertIsNone(self.frame_csv("0"))  # nothing has run yet
        frame = "output = pd.DataFrame({'city': ['Oslo', 'Lyon, FR'], 'n': [1, 2]}, index=['a', 'b'])\nprint(3)"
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
        for code in ("print('x')\ny = 1", "raise ValueError('v')", "raise SystemExit"):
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

    def test_a_summary_and_the_answers_keep_to_their_own_names(self):
        self.run_code("df = pd.DataFrame({'x': range(5)})")
        self.summarize("a\n1\n")
        self.assertEqual(self.run_code("rows = len(df)"), ("string", "5"))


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
