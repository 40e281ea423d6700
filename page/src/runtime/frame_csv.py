# The frame a run turned into its table, as CSV; None when that run made no table.
kept_frames[result_key].to_csv() if result_key in globals().get('kept_frames', {}) else None
