import DOMPurify from "dompurify";

// Table HTML comes from code a model wrote, so only table markup may reach the page. A private
// instance keeps the style hook below from leaking into any other use of DOMPurify.
const purifier = DOMPurify(window);

const tableConfig = {
  ALLOWED_TAGS: ["table", "caption", "colgroup", "col", "thead", "tbody", "tfoot", "tr", "th", "td"],
  ALLOWED_ATTR: ["border", "class", "rowspan", "colspan", "align", "valign", "halign", "style"],
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  // Everything else is unwrapped, its text kept; only these lose their content too.
  KEEP_CONTENT: true,
  FORBID_CONTENTS: ["script", "style"],
};

const textAlignValue = /^[a-z-]+$/i;

/** The style attribute's text-align declaration alone, or undefined when it has none. */
function textAlignOnly(style: string): string | undefined {
  for (const declaration of style.split(";")) {
    const colon = declaration.indexOf(":");
    if (colon < 0) continue;
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1).trim();
    if (property === "text-align" && textAlignValue.test(value)) return `text-align: ${value};`;
  }
  return undefined;
}

// The classes a data frame's table carries; any other could borrow the application's own
// styles (a dialog's overlay, say) for model output.
const tableClasses = new Set(["dataframe"]);

function tableClassesOnly(classes: string): string | undefined {
  const kept = classes.split(/\s+/).filter((name) => tableClasses.has(name));
  return kept.length > 0 ? kept.join(" ") : undefined;
}

const attributeFilters = new Map<string, (value: string) => string | undefined>([
  ["style", textAlignOnly],
  ["class", tableClassesOnly],
]);

purifier.addHook("uponSanitizeAttribute", (_node, data) => {
  const filter = attributeFilters.get(data.attrName);
  if (!filter) return;
  const kept = filter(data.attrValue);
  if (kept === undefined) data.keepAttr = false;
  else data.attrValue = kept;
});

/** Reduces HTML to table elements and their layout attributes. */
export function sanitizeTable(html: string): string {
  return purifier.sanitize(html, tableConfig);
}
