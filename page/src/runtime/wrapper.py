import ast
import base64
import json
import linecache
import os
import sys
import traceback
from io import BytesIO, StringIO

# Matplotlib draws off screen: the runtime has no display. Set before anything imports it.
if "matplotlib" not in sys.modules:
    os.environ["MPLBACKEND"] = "Agg"

import pandas as pd
import plotly.graph_objects as go
import plotly.express as px
import plotly.io as pio

ANSWER_FILE = "<answer>"
TABLE_ROWS = 1000
TABLE_COLUMNS = 100
# Longer arrays and indexes show as their own summarising repr, not every value.
LISTED_VALUES = 1000
TRACEBACK_LINES = 20

# The answers' one namespace, as a notebook kernel has: what one run binds, later runs see.
# A fresh runtime (Clear, Stop) starts without it.
answer_scope = globals().get("answer_scope")
if answer_scope is None:
    answer_scope = {
        "__name__": "__main__",
        "json": json, "sys": sys, "StringIO": StringIO,
        "pd": pd, "px": px, "go": go, "pio": pio,
    }

kept_frames = globals().get("kept_frames", {})
kept_frames.pop(result_key, None)
shown_figures = []
notes = []


def record_shown(figure, *args, **kwargs):
    shown_figures.append(figure)


# fig.show() has no browser to open here; what it shows becomes the run's figure.
go.Figure.show = record_shown
if hasattr(pio, "show"):
    pio.show = lambda figure, *args, **kwargs: record_shown(figure) if isinstance(figure, go.Figure) else None


def pyplot_png(figure):
    buffer = BytesIO()
    figure.savefig(buffer, format="png", bbox_inches="tight")
    return base64.b64encode(buffer.getvalue()).decode("ascii")


def capture_pyplot(keep, images):
    """Turns pyplot's open figures into PNGs (when `keep`) and closes them all."""
    plt = sys.modules.get("matplotlib.pyplot")
    if plt is None:
        return
    if keep:
        for number in plt.get_fignums():
            try:
                images.append(pyplot_png(plt.figure(number)))
            except Exception as error:
                notes.append(f"A matplotlib figure could not be drawn: {type(error).__name__}: {error}")
    plt.close("all")


pyplot_images = []


def show_pyplot(*args, **kwargs):
    # As a notebook does: what is shown is drawn now, so closing it afterwards loses nothing.
    capture_pyplot(True, pyplot_images)


def prepare_pyplot(code):
    """Makes plt.show() capture, when the code can reach pyplot by name."""
    if "matplotlib.pyplot" not in sys.modules and not any(word in code for word in ("matplotlib", "seaborn", "plt")):
        return
    try:
        import matplotlib.pyplot as plt
        if plt.get_backend().lower() != "agg":
            plt.switch_backend("Agg")
    except ImportError:
        return  # the code's own import tells, if it needs pyplot at all
    except Exception as error:
        notes.append(f"matplotlib could not be prepared: {type(error).__name__}: {error}")
        return
    plt.show = show_pyplot


def compile_answer(code):
    """The code's statements, and its final bare expression apart, to be shown as a notebook shows it."""
    linecache.cache[ANSWER_FILE] = (len(code), None, code.splitlines(True), ANSWER_FILE)
    tree = ast.parse(code, ANSWER_FILE)
    statements = list(tree.body)
    expression = None
    if statements and isinstance(statements[-1], ast.Expr):
        expression = compile(ast.Expression(tree.body.pop().value), ANSWER_FILE, "eval")
    return compile(tree, ANSWER_FILE, "exec"), expression, statements


def target_names(target):
    """Names an assignment target binds or modifies: `df[c] = ...` and `df.x = ...` modify df."""
    if isinstance(target, ast.Name):
        return [target.id]
    if isinstance(target, (ast.Tuple, ast.List)):
        return [name for element in target.elts for name in target_names(element)]
    if isinstance(target, (ast.Starred, ast.Subscript, ast.Attribute)):
        return target_names(target.value)
    return []


def assigned_name(statement):
    if isinstance(statement, ast.Assign):
        targets = statement.targets
    elif isinstance(statement, ast.AugAssign) or (isinstance(statement, ast.AnnAssign) and statement.value):
        targets = [statement.target]
    else:
        return None
    names = [name for target in targets for name in target_names(target)]
    return names[-1] if names else None


NESTED_SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda,
                 ast.ListComp, ast.SetComp, ast.DictComp, ast.GeneratorExp)


def stored_names(statement):
    """The names a top-level statement binds, in the order they appear."""
    found = []
    pending = [statement]
    while pending:
        for child in ast.iter_child_nodes(pending.pop()):
            if isinstance(child, ast.Name) and isinstance(child.ctx, ast.Store):
                found.append(child)
            elif not isinstance(child, NESTED_SCOPES):
                pending.append(child)
    found.sort(key=lambda node: (node.lineno, node.col_offset))
    return [node.id for node in found]


def bound_this_run(name, before):
    return name in answer_scope and (name not in before or before[name] is not answer_scope[name])


def last_bound_figure(statements, before):
    for statement in reversed(statements):
        for name in reversed(stored_names(statement)):
            if bound_this_run(name, before) and isinstance(answer_scope[name], go.Figure):
                return answer_scope[name]
    # Bound in a way the statements do not spell out (globals() or exec, say).
    figures = [value for name, value in answer_scope.items()
               if bound_this_run(name, before) and isinstance(value, go.Figure)]
    return figures[-1] if figures else None


def python_value(value):
    """numpy's and pandas' scalars and sequences as plain Python values."""
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(value, numpy.generic):
        return value.item()
    if numpy is not None and isinstance(value, numpy.ndarray) and value.size <= LISTED_VALUES:
        return value.tolist()
    if isinstance(value, getattr(pd, "Index", ())) and len(value) <= LISTED_VALUES:
        return value.tolist()
    return value


def value_text(value):
    plain = python_value(value)
    if isinstance(plain, (str, int, float, list, dict)):
        try:
            return json.dumps(plain)
        except (TypeError, ValueError, RecursionError):
            pass
    return repr(value)


def table(frame):
    kept_frames[result_key] = frame
    rows, columns = frame.shape
    # Only the leading part is drawn: a table of millions of rows would stall the page.
    html = frame.iloc[:TABLE_ROWS, :TABLE_COLUMNS].to_html()
    return {"type": "string", "data": html, "rows": int(rows), "columns": int(columns)}


def shown_value(value):
    if isinstance(value, go.Figure):
        return {"type": "plotly", "data": pio.to_json(value)}
    if type(value).__name__ == "Styler" and isinstance(getattr(value, "data", None), pd.DataFrame):
        value = value.data
    if isinstance(value, getattr(pd, "Series", ())):
        value = value.to_frame()
    if isinstance(value, pd.DataFrame):
        return table(value)
    return {"type": "string", "data": value_text(value)}


def error_text(error):
    """The traceback from the answer's own first frame on, its last lines only."""
    frames = error.__traceback__
    while frames is not None and frames.tb_frame.f_code.co_filename != ANSWER_FILE:
        frames = frames.tb_next
    text = "".join(traceback.format_exception(type(error), error, frames))
    return "\n".join(text.rstrip("\n").split("\n")[-TRACEBACK_LINES:])


def run_answer(code):
    before = dict(answer_scope)
    printed = StringIO()
    saved_stdout = sys.stdout
    sys.stdout = printed
    try:
        body, expression, statements = compile_answer(code)
        prepare_pyplot(code)
        exec(body, answer_scope)
        value = eval(expression, answer_scope) if expression is not None else None
    except (Exception, SystemExit) as error:
        sys.stdout = saved_stdout
        capture_pyplot(False, [])
        return with_printed({"type": "error", "data": error_text(error), "raised": True}, printed.getvalue())
    finally:
        sys.stdout = saved_stdout
    # The run completed: whatever fails from here on is told, never reported as an error.
    try:
        return with_printed(shown_result(value, statements, before), printed.getvalue())
    except Exception as error:
        capture_pyplot(False, [])
        notes.append(f"The result could not be shown: {type(error).__name__}: {error}")
        return {"type": "string", "data": printed_text(printed.getvalue())}


def shown_result(value, statements, before):
    """The notebook's choice: a figure, the final expression, the name last assigned, `output`."""
    figure = shown_figures[-1] if shown_figures else last_bound_figure(statements, before)
    capture_pyplot(figure is None, pyplot_images)
    if figure is not None:
        return shown_value(figure)
    if pyplot_images:
        return {"type": "image", "images": list(pyplot_images)}
    if value is not None:
        return shown_value(value)
    name = assigned_name(statements[-1]) if statements else None
    if name is not None and answer_scope.get(name) is not None:
        return shown_value(answer_scope[name])
    if bound_this_run("output", before) and isinstance(answer_scope["output"], pd.DataFrame):
        return table(answer_scope["output"])
    return None


def printed_text(text):
    return "\n".join([text.strip(), *notes]).strip()


def with_printed(result, text):
    if result is None:
        return {"type": "string", "data": printed_text(text)}
    printed = printed_text(text)
    if printed:
        result["printed"] = printed
    return result


answer_result = run_answer(user_code)
answer_result
