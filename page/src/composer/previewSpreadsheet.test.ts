import { describe, expect, it } from "vitest";
import { previewSpreadsheet } from "./previewSpreadsheet";

const csv = (text: string, name = "data.csv") => new File([text], name, { type: "text/csv" });
const rowsOf = async (text: string) => (await previewSpreadsheet(csv(text)))[0].data;

describe("previewSpreadsheet", () => {
  it.each([
    ["comma", "a,b\n1,2\n", [["a", "b"], [1, 2]]],
    ["tab", "a\tb\n1\t2\n", [["a", "b"], [1, 2]]],
    ["semicolon", "a;b\n1;2\n", [["a", "b"], [1, 2]]],
    ["pipe", "a|b\n1|2\n", [["a", "b"], [1, 2]]],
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
  ])("types %s", async (_case, line, cells) => {
    expect(await rowsOf(`${line}\n`)).toEqual([cells]);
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
    expect(rows[0].data).toEqual([["a", "b"], [1, long], [2, "z"]]);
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

  it("drops a UTF-8 byte-order mark", async () => {
    expect(await rowsOf("\uFEFFname,age\n")).toEqual([["name", "age"]]);
  });
});
