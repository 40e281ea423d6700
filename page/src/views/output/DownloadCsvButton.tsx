import { Button } from "@chakra-ui/react";
import { useHost } from "../../bridge/hostContext";
import { usePyodide } from "../../runtime/PyodideProvider";
import { frameCsv } from "../../runtime/procedures";
import { saveAndNotify } from "../saveAndNotify";

export const FRAME_GONE_TEXT = "the table's data is no longer in the Python environment; run the cell again";

/** Saves the whole data frame behind a table, every row, not only the rows the table shows. */
export function DownloadCsvButton({ resultKey }: { resultKey: string }) {
  const { pyodide } = usePyodide();
  const host = useHost();
  const download = () =>
    saveAndNotify(host, "table.csv", async () => {
      const csv = pyodide ? await frameCsv(pyodide, resultKey) : null;
      if (csv === null) throw new Error(FRAME_GONE_TEXT);
      return { data: csv, encoding: "text" };
    });
  return (
    <Button size="xs" variant="ghost" onClick={() => void download()}>
      Download CSV
    </Button>
  );
}
