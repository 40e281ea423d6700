import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";
import "./editorColors.css";

// Every colour is a custom property set by the root element's "cm-light"/"cm-dark" class, so
// switching the colour mode restyles every editor without rebuilding it.
const color = (name: string) => `var(--jp-${name})`;
const mirror = (name: string) => color(`mirror-editor-${name}-color`);

const editorView = EditorView.theme({
  "&": {
    color: color("content-font-color1"),
    backgroundColor: color("layout-color1"),
  },
  // Focus stays visible: dashed while Tab moves on past the editor, solid while editing.
  "&.cm-focused": { outline: `2px dashed ${color("editor-focus-ring-color")}`, outlineOffset: "2px" },
  "&.cm-focused.cm-keyboard-editing": { outlineStyle: "solid" },
  ".cm-scroller": { fontFamily: "var(--chakra-fonts-mono)", fontSize: "inherit" },
  // A styled scrollbar takes room of its own: the platform's overlay scrollbar would be drawn
  // over the last line of a cell whose long lines scroll sideways.
  ".cm-scroller::-webkit-scrollbar": { height: "8px" },
  ".cm-scroller::-webkit-scrollbar-thumb": { backgroundColor: "rgba(128, 128, 128, 0.5)", borderRadius: "4px" },
  ".cm-content": { caretColor: color("editor-cursor-color") },
  ".cm-cursor, .cm-dropCursor": {
    borderLeftColor: color("editor-cursor-color"),
    borderLeftWidth: color("code-cursor-width0"),
  },
  ".cm-selectionBackground, .cm-content ::selection": {
    backgroundColor: color("editor-selected-background"),
  },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, &.cm-focused .cm-content ::selection": {
    backgroundColor: color("editor-selected-focused-background"),
  },
  ".cm-gutters": {
    backgroundColor: color("layout-color1"),
    color: color("ui-font-color2"),
    border: "none",
  },
  ".cm-gutterElement": { fontWeight: 300, opacity: 0.8 },
  ".cm-activeLineGutter": { fontWeight: 900, opacity: 1, backgroundColor: "transparent" },
  ".cm-tooltip": { backgroundColor: color("layout-color1") },
  ".cm-searchMatch": {
    backgroundColor: color("search-unselected-match-background-color"),
    color: color("search-unselected-match-color"),
  },
  ".cm-searchMatch.cm-searchMatch-selected": {
    backgroundColor: color("search-selected-match-background-color"),
    color: color("search-selected-match-color"),
  },
});

// Order matters: for one token kind a later rule replaces an earlier one.
export const highlightStyle = HighlightStyle.define([
  { tag: [t.meta, t.heading], color: mirror("meta") },
  { tag: [t.heading1, t.heading2, t.heading3, t.heading4], color: mirror("header"), fontWeight: "bold" },
  { tag: t.keyword, color: mirror("keyword"), fontWeight: "bold" },
  { tag: t.atom, color: mirror("atom") },
  { tag: t.number, color: mirror("number") },
  // A def's name is also a function variable name; listing it here keeps the called-function rule below from taking it.
  {
    tag: [t.definition(t.name), t.function(t.definition(t.name)), t.function(t.definition(t.variableName))],
    color: mirror("def"),
  },
  { tag: t.standard(t.variableName), color: mirror("builtin") },
  { tag: [t.special(t.variableName), t.self], color: mirror("builtin") },
  { tag: t.punctuation, color: mirror("punctuation") },
  { tag: t.propertyName, color: mirror("property") },
  { tag: t.operator, color: mirror("operator"), fontWeight: "bold" },
  { tag: t.comment, color: mirror("comment"), fontStyle: "italic" },
  { tag: t.string, color: mirror("string") },
  { tag: [t.labelName, t.monospace, t.special(t.string)], color: mirror("string-2") },
  { tag: t.bracket, color: mirror("bracket") },
  { tag: t.tagName, color: mirror("tag") },
  { tag: t.attributeName, color: mirror("attribute") },
  { tag: t.quote, color: mirror("quote") },
  { tag: t.link, color: mirror("link"), textDecoration: "underline" },
  { tag: [t.separator, t.derefOperator, t.paren], color: "inherit", fontWeight: "normal" },
  { tag: t.strong, fontWeight: "bold" },
  { tag: t.emphasis, fontStyle: "italic" },
  { tag: t.strikethrough, textDecoration: "line-through" },
  { tag: t.bool, color: mirror("keyword"), fontWeight: "bold" },
  { tag: t.function(t.variableName), color: mirror("keyword") },
  {
    tag: [t.typeName, t.className, t.tagName, t.number, t.float, t.changed, t.annotation, t.self, t.namespace],
    color: mirror("number"),
  },
]);

export const editorTheme = [editorView, syntaxHighlighting(highlightStyle)];
