
import sys
from io import StringIO
import pandas as pd
import plotly.graph_objects as go
import plotly.express as px
import plotly.io as pio
import json

# Redirect stdout to capture prints
old_stdout = sys.stdout
sys.stdout = mystdout = StringIO()

# Function to capture DataFrame display as HTML
def capture_df_display(df):
    kept_frames[result_key] = df
    return df.to_html()

output = None
fig_json = None
local_scope = {}
kept_frames = globals().get('kept_frames', {})
kept_frames.pop(result_key, None)
try:
    exec(user_code, globals(), local_scope)
    if 'output' in local_scope and isinstance(local_scope['output'], pd.DataFrame):
        output = capture_df_display(local_scope['output'])
    else:
        # Capture the last variable in the scope
        last_var = list(local_scope.values())[-1] if local_scope else None
        if isinstance(last_var, pd.DataFrame):
            output = capture_df_display(last_var)
        elif isinstance(last_var, (str, int, float, list, dict)):
            output = json.dumps(last_var)
        else:
            output = mystdout.getvalue().strip()
    for var_name, var_value in local_scope.items():
        if isinstance(var_value, go.Figure):
            fig_json = pio.to_json(var_value)
            break
except Exception as e:
    # Marked as a failure, with the code's own frames only, so it never reads as printed output
    import traceback
    trace = "".join(traceback.format_exception(type(e), e, e.__traceback__.tb_next))
    output = ("error", "\n".join(trace.rstrip("\n").split("\n")[-20:]))

# Reset stdout
sys.stdout = old_stdout

(output, fig_json)
    