import { indentLess, indentMore } from "@codemirror/commands";
import { Prec, StateEffect, StateField, type Extension } from "@codemirror/state";
import { EditorView, keymap, type Command } from "@codemirror/view";

// A focused editor is one stop in the page's Tab order until the user starts editing it
// (Enter or a click); only then does Tab indent. Escape, or leaving it, ends editing, so
// keyboard focus can always move on.

const setEditing = StateEffect.define<boolean>();

const editing = StateField.define<boolean>({
  create: () => false,
  update: (value, transaction) =>
    transaction.effects.reduce((next, effect) => (effect.is(setEditing) ? effect.value : next), value),
});

const switchTo =
  (on: boolean): Command =>
  (view) => {
    if (view.state.field(editing) === on) return false;
    view.dispatch({ effects: setEditing.of(on) });
    return true;
  };

const whileEditing =
  (command: Command): Command =>
  (view) =>
    view.state.field(editing) && command(view);

const keys = keymap.of([
  { key: "Enter", run: switchTo(true) },
  { key: "Escape", run: switchTo(false) },
  { key: "Tab", run: whileEditing(indentMore), shift: whileEditing(indentLess) },
]);

export const HINT_BROWSING = "Python code. Press Enter to edit.";
const HINT_EDITING = "Python code, editing. Tab indents; press Escape to stop editing.";

// An explicit tabindex also tells checkers that a long line's scrolling area can be reached.
const described = EditorView.contentAttributes.compute([editing], (state) => ({
  "aria-label": state.field(editing) ? HINT_EDITING : HINT_BROWSING,
  tabindex: "0",
}));

const editingClass = EditorView.editorAttributes.compute([editing], (state): Record<string, string> =>
  state.field(editing) ? { class: "cm-keyboard-editing" } : {},
);

const pointerAndFocus = EditorView.domEventHandlers({
  mousedown: (_event, view) => void switchTo(true)(view),
  blur: (_event, view) => void switchTo(false)(view),
});

/** The editor's keyboard mode: browse (Tab moves on) or edit (Tab indents). */
export const editorKeyboard: Extension = [editing, Prec.highest(keys), described, editingClass, pointerAndFocus];
