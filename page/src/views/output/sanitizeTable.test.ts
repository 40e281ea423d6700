import { describe, expect, it } from "vitest";
import { sanitizeTable } from "./sanitizeTable";
import pandasFrame from "./fixtures/pandas-frame.html?raw";
import pandasGrouped from "./fixtures/pandas-grouped.html?raw";

describe("sanitizeTable", () => {
  // Written by Debian's pandas: DataFrame.to_html() of a plain frame and of a grouped one.
  it.each([
    ["a plain frame", pandasFrame],
    ["a frame with two header levels", pandasGrouped],
  ])("passes pandas markup of %s unchanged", (_case, html) => {
    expect(sanitizeTable(html)).toBe(html);
  });

  it.each([
    [
      "a script with its content",
      "<table><tr><td>a<script>alert(1)</script></td></tr></table>",
      "<table><tbody><tr><td>a</td></tr></tbody></table>",
    ],
    [
      "a style element with its content",
      "<table><caption>c<style>td{}</style></caption></table>",
      "<table><caption>c</caption></table>",
    ],
    [
      "an image",
      '<table><tr><td><img src=x onerror="alert(1)">b</td></tr></table>',
      "<table><tbody><tr><td>b</td></tr></tbody></table>",
    ],
    [
      "event handlers",
      '<table onclick="x()"><tr><td onmouseover="y()">c</td></tr></table>',
      "<table><tbody><tr><td>c</td></tr></tbody></table>",
    ],
    [
      "other elements, keeping their text",
      '<table><tr><td><a href="javascript:x()"><b>d</b></a></td></tr></table>',
      "<table><tbody><tr><td>d</td></tr></tbody></table>",
    ],
    [
      "other attributes",
      '<table id="t" data-x="1"><tr><td title="t" rowspan="2">e</td></tr></table>',
      '<table><tbody><tr><td rowspan="2">e</td></tr></tbody></table>',
    ],
    [
      "style but its text-align",
      '<table><tr style="color: red; TEXT-ALIGN: center; background: url(x)"><td>f</td></tr></table>',
      '<table><tbody><tr style="text-align: center;"><td>f</td></tr></tbody></table>',
    ],
    [
      "a style without text-align",
      '<table><tr style="position: fixed"><td>g</td></tr></table>',
      "<table><tbody><tr><td>g</td></tr></tbody></table>",
    ],
    [
      "classes of the application's own",
      '<table class="chakra-modal__overlay"><tr class="css-1x2y dataframe x"><td class="dataframe">h</td></tr></table>',
      '<table><tbody><tr class="dataframe"><td class="dataframe">h</td></tr></tbody></table>',
    ],
  ])("removes %s", (_case, dirty, clean) => {
    expect(sanitizeTable(dirty)).toBe(clean);
  });
});
