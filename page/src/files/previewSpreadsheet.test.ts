import { describe, expect, it } from "vitest";
import { FIRST_CHUNK_BYTES } from "./csvHead";
import { previewSpreadsheet } from "./previewSpreadsheet";

const csv = (text: string, name = "data.csv") => new File([text], name, { type: "text/csv" });
const rowsOf = async (text: string) => (await previewSpreadsheet(csv(text)))[0].data;

describe("previewSpreadsheet", () => {
  it.each([
    [
      "comma",
      "a,b\n1,2\n",
      [
        ["a", "b"],
        [1, 2],
      ],
    ],
    [
      "tab",
      "a\tb\n1\t2\n",
      [
        ["a", "b"],
        [1, 2],
      ],
    ],
    [
      "semicolon",
      "a;b\n1;2\n",
      [
        ["a", "b"],
        [1, 2],
      ],
    ],
    [
      "pipe",
      "a|b\n1|2\n",
      [
        ["a", "b"],
        [1, 2],
      ],
    ],
    ["the most frequent delimiter", "a,b;c;d\n", [["a,b", "c", "d"]]],
    ["a sep= line over the counts", "sep=;\na,b,c;d\n", [["a,b,c", "d"]]],
    ["a sep= line ending in CRLF", "sep=|\r\na;b|c\r\n", [["a;b", "c"]]],
    ["comma before tab on a tie", "a,b\tc\n", [["a", "b\tc"]]],
    ["tab before semicolon on a tie", "a\tb;c\n", [["a", "b;c"]]],
    ["semicolon before pipe on a tie", "a;b|c\n", [["a", "b|c"]]],
    ["comma when none occurs", "abc\ndef\n", [["abc"], ["def"]]],
    ["delimiters inside quotes ignored", '"x;y;z",b,c;d\n', [["x;y;z", "b", "c;d"]]],
  ])("splits on the %s", async (_case, text, rows) => {
    expect(await rowsOf(text)).toEqual(rows);
  });

  it.each([
    ["booleans", "TRUE,FALSE,true", [true, false, "true"]],
    ["plain numbers", "1,-2.5,3e2", [1, -2.5, 300]],
    ["thousands, currency, parentheses, percent", '"1,234",$12,(5),50%,"$1,234.50"', [1234, 12, -5, 0.5, 1234.5]],
    ["dates as day serials", "2024-01-15,1/2/2024", [45306, 45293]],
    ["other text", "hello,12 apples", ["hello", "12 apples"]],
    ["signs and currency either side", "-$5,$-5,5$,(5%),+.5,1e3%", [-5, -5, 5, -0.05, 0.5, 10]],
    ["codes that only look binary, octal or hexadecimal as text", "0B1,0O3,0x1F,0b1", ["0B1", "0O3", "0x1F", "0b1"]],
    [
      "commas other than thousands grouping as text",
      '"1,2","1234,567","1,23",",123"',
      ["1,2", "1234,567", "1,23", ",123"],
    ],
    [
      "misplaced signs, currency and parentheses as text",
      "5(3),1$2,--5,(-5),$5$,%5",
      ["5(3)", "1$2", "--5", "(-5)", "$5$", "%5"],
    ],
    ["too large a number as text", "1e400", ["1e400"]],
    ["error texts as text", "#N/A,#DIV/0!,#REF!", ["#N/A", "#DIV/0!", "#REF!"]],
    ["dates before March 1900 as days since 30 December 1899", "1900-01-01,1900-02-28,1900-03-01", [2, 60, 61]],
    ["other date forms", "2024/1/15,1-15-2024,1/15/24,12/31/99", [45306, 45306, 45306, 36525]],
    [
      "times of day as a fraction of a day",
      '12:00,"6:00 PM",12 am,2024-01-15 18:00:00,2024-01-15T06:00:00Z,1/15/2024 6:00 pm',
      [0.5, 0.75, 0, 45306.75, 45306.25, 45306.75],
    ],
    [
      "days, months and times that do not exist as text",
      "1900-02-29,2023-02-29,13/1/2024,1899-12-31,25:00,13 pm,2024-01-15 9:60",
      ["1900-02-29", "2023-02-29", "13/1/2024", "1899-12-31", "25:00", "13 pm", "2024-01-15 9:60"],
    ],
    ["digits without date separators as text", '"7,5,1",2 3,"Jan 5, 2024"', ["7,5,1", "2 3", "Jan 5, 2024"]],
    ["the text of quoted formulas", '"=""x""",=A1', ["x", "=A1"]],
  ])("types %s", async (_case, line, cells) => {
    expect(await rowsOf(`${line}\n`)).toEqual([cells]);
  });

  it("keeps decimal commas as text in a semicolon-delimited file", async () => {
    expect(await rowsOf("a;b;c\n3,14;1.234,56;1,234\n")).toEqual([
      ["a", "b", "c"],
      ["3,14", "1.234,56", 1234],
    ]);
  });

  it("leaves empty fields absent and gives blank lines as empty rows", async () => {
    const rows = await rowsOf("a,,c,\n\nx\r\ny\n");
    expect(rows).toHaveLength(4);
    expect(rows[0]).toHaveLength(3);
    expect(1 in rows[0]).toBe(false);
    expect(rows.slice(1)).toEqual([[], ["x"], ["y"]]);
    // A hole before the last value travels as null.
    expect(JSON.stringify(rows[0])).toBe('["a",null,"c"]');
  });

  it("keeps the first 100 rows of a longer file, the header included", async () => {
    const lines = ["n", ...Array.from({ length: 249 }, (_, i) => String(i + 1))];
    const [preview, ...more] = await previewSpreadsheet(csv(lines.join("\n"), "long.csv"));
    expect(more).toEqual([]);
    expect(preview.name).toBe("long.csv");
    expect(preview.data).toHaveLength(100);
    expect(preview.data[0]).toEqual(["n"]);
    expect(preview.data[99]).toEqual([99]);
  });

  it("reads further when quoted line breaks hold the rows beyond the first chunk", async () => {
    const long = Array.from({ length: 40_000 }, () => "x\n").join("");
    const rows = await previewSpreadsheet(csv(`a,b\n1,"${long}"\n2,z\n3,w\n`), 3);
    expect(rows[0].data).toEqual([
      ["a", "b"],
      [1, long],
      [2, "z"],
    ]);
  });

  it("chooses the delimiter from the file's first characters, not from the rows kept", async () => {
    // The third line crosses the first chunk, so only two short lines are parsed at first.
    const wide = Array.from({ length: 40_000 }, (_, i) => i).join(",");
    const [preview] = await previewSpreadsheet(csv(`a;b\nc;d\n${wide}\n`), 1);
    expect(preview.data).toEqual([["a;b"]]);
  });

  it.each([
    ["XML", '<?xml version="1.0"?><Workbook/>', [['<?xml version="1.0"?><Workbook/>']]],
    ["SYLK", "ID;PWXL\nC;Y1;X1;K5\nE\n", [["ID", "PWXL"], ["C", "Y1", "X1", "K5"], ["E"]]],
    ["DIF", "TABLE\n0,1\n", [["TABLE"], [0, 1]]],
    ["HTML", "<table><tr><td>1</td></tr></table>", [["<table><tr><td>1</td></tr></table>"]]],
  ])("reads %s content in a .csv file as CSV text", async (_kind, text, rows) => {
    expect(await rowsOf(text)).toEqual(rows);
  });

  it("reads a ZIP container renamed .csv as text, never as a workbook", async () => {
    const bytes = new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x0a, 0x41]);
    const [preview] = await previewSpreadsheet(new File([bytes], "book.csv", { type: "text/csv" }));
    expect(preview.data).toHaveLength(2);
    expect(preview.data[1]).toEqual(["A"]);
  });

  const fileOf = (bytes: Uint8Array<ArrayBuffer>) => new File([bytes], "data.csv", { type: "text/csv" });
  const utf16 = (text: string, littleEndian: boolean) => {
    const units = `\uFEFF${text}`;
    const view = new DataView(new ArrayBuffer(units.length * 2));
    for (let i = 0; i < units.length; i++) view.setUint16(i * 2, units.charCodeAt(i), littleEndian);
    return new Uint8Array(view.buffer);
  };
  const text = "name,città\nZürich,€5\n";
  const rows = [
    ["name", "città"],
    ["Zürich", "€5"],
  ];

  it.each([
    ["UTF-8 with a byte-order mark", new TextEncoder().encode(`\uFEFF${text}`)],
    ["UTF-16 little-endian with a byte-order mark", utf16(text, true)],
    ["UTF-16 big-endian with a byte-order mark", utf16(text, false)],
    // windows-1252 bytes: à 0xE0, ü 0xFC, € 0x80.
    [
      "windows-1252, as not valid UTF-8",
      new Uint8Array([...Buffer.from("name,citt\xE0\nZ\xFCrich,\x805\n", "latin1")]),
    ],
  ])("reads %s", async (_case, bytes) => {
    expect((await previewSpreadsheet(fileOf(bytes)))[0].data).toEqual(rows);
  });

  it("keeps reading UTF-8 when the first chunk ends inside a character", async () => {
    const head = "name\ncafé\nb\n";
    const filler = "x".repeat(FIRST_CHUNK_BYTES - 1 - new TextEncoder().encode(head).length);
    const bytes = new TextEncoder().encode(`${head}${filler}é\nc\n`);
    expect(bytes[FIRST_CHUNK_BYTES - 1]).toBe(0xc3); // the cut falls between é's two bytes
    const [preview] = await previewSpreadsheet(fileOf(bytes), 2);
    expect(preview.data).toEqual([["name"], ["café"]]);
  });
});
