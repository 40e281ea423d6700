
import pandas as pd
from io import StringIO

# Read CSV data
df = pd.read_csv(StringIO(csv_data))

# Function to get DataFrame info
def get_info(df):
    info = []
    for col in df.columns:
        dtype = df[col].dtype
        if pd.api.types.is_numeric_dtype(dtype):
            min_val = df[col].min()
            max_val = df[col].max()
            mean_val = df[col].mean()
            info.append(f"{col} ({dtype}) - min:{min_val}, max:{max_val}, mean:{mean_val:.2f}")
        else:
            unique_vals = ", ".join(df[col].astype(str).unique()[:3])
            info.append(f"{col} ({dtype}) - {unique_vals}")
    return "\n".join(info)

# Get DataFrame info
df_info = get_info(df)
df_info
