// @vitest-environment node
// The engine's own streams and files: the workbook reader inflates parts as streams.
import * as XLSX from "@e965/xlsx";
import { describe, expect, it } from "vitest";
import { fileTables } from "./fileTables";

type Rows = unknown[][];

function workbookBytes(sheets: Record<string, Rows>, bookType: XLSX.BookType = "xlsx"): Blob {
  const workbook = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets))
    XLSX.utils.book_append_sheet(workbook, XLSX.utils.aoa_to_sheet(rows, { cellDates: true }), name);
  return new Blob([XLSX.write(workbook, { type: "array", bookType, cellDates: true }) as ArrayBuffer]);
}

/** What an encrypted workbook is: a compound file holding the encryption header and the package. */
function encryptedBytes(): Blob {
  const compound = XLSX.CFB.utils.cfb_new();
  XLSX.CFB.utils.cfb_add(compound, "EncryptionInfo", new Uint8Array([4, 0, 4, 0, 0x40, 0, 0, 0]));
  XLSX.CFB.utils.cfb_add(compound, "EncryptedPackage", new Uint8Array(64).fill(7));
  return new Blob([new Uint8Array(XLSX.CFB.write(compound, { type: "array" }))]);
}

const file = (name: string, content: BlobPart) => new File([content], name);

const twoSheets = workbookBytes({
  Q1: [
    ["region", "sales", "when"],
    ["north", 10, new Date(Date.UTC(2024, 0, 15))],
    ["south", 32, new Date(Date.UTC(2024, 0, 16))],
  ],
  Q2: [["code"], ["0x1F"], ["#N/A"]],
});

describe("fileTables", () => {
  it.each([
    [
      "two-sheet workbook",
      file("sales.xlsx", twoSheets),
      [
        [
          "sales.xlsx [Q1]",
          'pd.read_excel("sales.xlsx", sheet_name="Q1")',
          "region,sales,when\nnorth,10,2024-01-15\nsouth,32,2024-01-16",
        ],
        ["sales.xlsx [Q2]", 'pd.read_excel("sales.xlsx", sheet_name="Q2")', "code\n0x1F\n#N/A"],
      ],
    ],
    [
      ".xls workbook",
      file(
        "old.xls",
        workbookBytes(
          {
            Only: [
              ["a", "b"],
              [1, "x, y"],
            ],
          },
          "biff8",
        ),
      ),
      [["old.xls [Only]", 'pd.read_excel("old.xls", sheet_name="Only")', 'a,b\n1,"x, y"']],
    ],
    [
      "TSV with quotes",
      file("notes.tsv", 'name\tnote\nann\t"say ""hi"", ok"\nbob\t1,2\n'),
      [["notes.tsv", 'pd.read_csv("notes.tsv", sep="\\t")', 'name,note\nann,"say ""hi"", ok"\nbob,"1,2"']],
    ],
    [
      "JSON records",
      file("r.json", '[{"a": 1, "b": {"x": [1]}}, {"b": "t", "c": true}]'),
      [["r.json", 'pd.read_json("r.json")', 'a,b,c\n1,"{""x"":[1]}",\n,t,True']],
    ],
    [
      "JSON columns",
      file("c.json", '{"a": [1, 2], "b": {"0": "x", "1": null}}'),
      [["c.json", 'pd.read_json("c.json")', "a,b\n1,x\n2,"]],
    ],
    ["CSV, read as before", file("plain.csv", "a,b\n1,2\n"), [["plain.csv", undefined, "a,b\n1,2"]]],
  ])("%s: one table per sheet, keyed and read as it should be", async (_, input, expected) => {
    const { tables } = await fileTables(input);
    const got = await Promise.all(
      tables.map(async (table) => [table.key, table.readHint, (await table.summaryHead()).replace(/\n$/, "")]),
    );
    expect(got).toEqual(expected);
  });

  it("previews a workbook's sheets by name, typed as the workbook types them", async () => {
    const { tables } = await fileTables(file("sales.xlsx", twoSheets));
    expect(tables.map((table) => table.preview)).toEqual([
      {
        name: "sales.xlsx",
        sheet: "Q1",
        data: [
          ["region", "sales", "when"],
          ["north", 10, 45306],
          ["south", 32, 45307],
        ],
      },
      { name: "sales.xlsx", sheet: "Q2", data: [["code"], ["0x1F"], ["#N/A"]] },
    ]);
  });

  it("shows nested JSON values as their JSON text and nulls as empty cells", async () => {
    const { tables } = await fileTables(file("r.ndjson", '{"a": [1, 2], "b": null}\n\n{"a": "x", "b": 3}\n'));
    expect(tables[0].preview.data).toEqual([
      ["a", "b"],
      ["[1,2]", undefined],
      ["x", 3],
    ]);
    expect(tables[0].readHint).toBe('pd.read_json("r.ndjson", lines=True)');
  });

  it("leaves out an empty sheet with a warning, and refuses a workbook with no rows", async () => {
    const read = await fileTables(file("mixed.xlsx", workbookBytes({ Data: [["a"], [1]], Blank: [] })));
    expect(read.tables.map((table) => table.key)).toEqual(["mixed.xlsx [Data]"]);
    expect(read.warnings).toEqual(['the sheet "Blank" has no rows and is left out']);
    await expect(fileTables(file("none.xlsx", workbookBytes({ Blank: [] })))).rejects.toThrow(
      "the workbook has no rows",
    );
  });

  it("reads only the first 100 rows of a long sheet, its strings included", async () => {
    const rows: Rows = [["id", "name"]];
    for (let i = 1; i < 5000; i++) rows.push([i, `name ${i}`]);
    const { tables } = await fileTables(file("long.xlsx", workbookBytes({ Long: rows })));
    const data = tables[0].preview.data;
    expect(data).toHaveLength(100);
    expect(data[99]).toEqual([99, "name 99"]);
  });

  const zip = twoSheets;
  it.each([
    ["an encrypted workbook", file("secret.xlsx", encryptedBytes()), "the workbook is password-protected"],
    ["a damaged workbook", file("cut.xlsx", zip.slice(0, zip.size - 40)), /^the workbook is damaged \(/],
    ["a text renamed as a workbook", file("fake.xlsx", "a,b\n1,2\n"), "the file is not a workbook"],
    ["an empty workbook file", file("empty.xlsx", ""), "the file is empty"],
    ["a 200 MB workbook", file("huge.xlsx", new Uint8Array(200 * 1000 * 1000)), "larger than 100 MB"],
    ["JSON that is a list of numbers", file("n.json", "[1, 2]"), "neither an array of records"],
    ["JSON that is a bare value", file("s.json", '"text"'), "neither an array of records"],
    ["JSON that does not parse", file("bad.json", "{"), "the file is not valid JSON"],
    ["NDJSON with a bad line", file("bad.ndjson", '{"a": 1}\n{"a": \n{"a": 3}\n'), "line 2 is not valid JSON"],
    ["NDJSON with a line that is no record", file("arr.jsonl", '{"a": 1}\n[1]\n'), "line 2 is not a JSON record"],
    ["text that is not tab-separated", file("notes.txt", "just some words\nmore words\n"), "not tab-separated"],
  ])("refuses %s with its reason", async (_, input, reason) => {
    await expect(fileTables(input)).rejects.toThrow(reason);
  });
});
