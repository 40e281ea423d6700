#!/usr/bin/python3
"""A 2,000,000-row data frame as an answer's result, through the page's own wrapper on the
native runtime stand-in (Debian's pandas in place of the runtime's), against the same frame's
df.head(1000).to_html() in the same process. Prints the time ratio and the peak memory the
result's run adds, as a ratio to the frame's own size. The page's drawing of the table is
not in the figures: it gets the same 1,000 rows either way.

usage: bench/results/run.py [rows]
"""

import json
import os
import statistics
import sys
import tempfile
import time
import tracemalloc

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "fakes", "runtime-standin"))

from native_runtime import NativeRuntime  # noqa: E402

ROUNDS = 5
MAKE_FRAME = """import numpy as np
rng = np.random.default_rng(1)
df = pd.DataFrame({
    "id": np.arange(ROWS),
    "price": rng.random(ROWS) * 100,
    "quantity": rng.integers(0, 50, ROWS),
    "region": pd.Categorical(rng.choice(["north", "south", "east", "west"], ROWS)),
    "score": rng.normal(size=ROWS),
})
frame_bytes = int(df.memory_usage(deep=True).sum())
"""


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
    with open(os.path.join(REPO, "page", "src", "runtime", "wrapper.py"), encoding="utf-8") as file:
        wrapper = file.read()
    with tempfile.TemporaryDirectory() as root:
        runtime = NativeRuntime(root)

        def run_answer(code, key="1"):
            runtime.set_global("user_code", code)
            runtime.set_global("result_key", key)
            # As the stand-in sends it to the page.
            return json.dumps(runtime.run(wrapper))

        run_answer(MAKE_FRAME.replace("ROWS", str(rows)), key="0")
        frame_bytes = runtime.run("answer_scope['frame_bytes']")
        baseline_code = "answer_scope['df'].head(1000).to_html()"

        shown, baseline = [], []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            answer = run_answer("df")
            shown.append(time.perf_counter() - start)
            start = time.perf_counter()
            runtime.run(baseline_code)
            baseline.append(time.perf_counter() - start)

        tracemalloc.start()
        run_answer("df")
        _, peak = tracemalloc.get_traced_memory()
        tracemalloc.stop()

    result = json.loads(answer)
    assert (result["rows"], result["columns"]) == (rows, 5), result.get("rows")
    shown_s, baseline_s = statistics.median(shown), statistics.median(baseline)
    print(f"frame: {rows:,} rows x 5 columns, {frame_bytes / 1e6:.1f} MB")
    print(f"result shown: {shown_s * 1000:.1f} ms; df.head(1000).to_html(): {baseline_s * 1000:.1f} ms")
    print(f"time ratio: {shown_s / baseline_s:.2f} (target <= 3)")
    print(f"peak memory growth: {peak / 1e6:.1f} MB, {peak / frame_bytes:.3f} x the frame (target < 2)")


if __name__ == "__main__":
    main()
