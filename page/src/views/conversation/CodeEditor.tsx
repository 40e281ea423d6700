import { python } from "@codemirror/lang-python";
import { Compartment, EditorState, Transaction, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { basicSetup } from "@uiw/react-codemirror";
import { useEffect, useLayoutEffect, useRef } from "react";
import { editorKeyboard } from "./editorKeyboard";
import { editorTheme } from "./editorTheme";
import { handOver, takeOver } from "./handedOverViews";

// Everything of the kit's basic setup stays on except what would distract in a notebook cell;
// the default highlighter gives way to the page's own highlight rules.
const setup = basicSetup({
  foldGutter: false,
  highlightActiveLine: false,
  crosshairCursor: false,
  syntaxHighlighting: false,
  tabSize: 4,
});

// What every code view of the page shares: Python, the page's keys and colours, its width.
const shared: Extension = [setup, python(), editorKeyboard, editorTheme, EditorView.theme({ "&": { width: "100%" } })];

// Whether the code can be edited, and who hears of edits: all that changes when a finished
// answer's cell takes over the view its code streamed into.
const mode = new Compartment();
const readOnly: Extension = [EditorView.editable.of(false), EditorState.readOnly.of(true)];
const editable = (onChange: (code: string) => void): Extension =>
  EditorView.updateListener.of((update) => {
    if (update.docChanged) onChange(update.state.doc.toString());
  });

const newView = (code: string, modeNow: Extension) =>
  withoutWheelListeners(
    () => new EditorView({ state: EditorState.create({ doc: code, extensions: [shared, mode.of(modeNow)] }) }),
  );

// The engine restyles the whole page whenever a wheel listener is added anywhere, since which
// elements listen is kept in every element's style: 25–40 ms in a long conversation, for each
// editor built. The editor listens to the wheel only to note when it last turned, which
// nothing in it reads, so those listeners are left out as it is built.
const WHEEL = new Set(["wheel", "mousewheel"]);
function withoutWheelListeners<T>(make: () => T): T {
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (this: EventTarget, type: string, ...rest) {
    if (!WHEEL.has(type)) add.call(this, type, ...rest);
  } as typeof add;
  try {
    return make();
  } finally {
    EventTarget.prototype.addEventListener = add;
  }
}

let themeClasses: string | undefined;
/** The classes of an editor's outer element, which carry its theme, for code shown without one. */
export function editorClassName(): string {
  if (themeClasses === undefined) {
    const view = newView("", readOnly);
    themeClasses = view.dom.className;
    view.destroy();
  }
  return themeClasses;
}

/** Shows the view `make` gives in a box of its own from the first paint on; `release` ends it. */
function useHostedView(make: () => EditorView, release: (view: EditorView) => void) {
  const parent = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView>();
  // Made once: the callbacks of later drawings are not looked at.
  const lifecycle = useRef({ make, release });
  useLayoutEffect(() => {
    const made = lifecycle.current.make();
    parent.current?.appendChild(made.dom);
    // A view taken over was measured where it stood before.
    made.requestMeasure();
    view.current = made;
    return () => {
      view.current = undefined;
      lifecycle.current.release(made);
    };
  }, []);
  return { parent, view };
}

interface CodeEditorProps {
  /** The code it starts with; from then on the editor holds the code, and tells of each edit. */
  code: string;
  onChange: (code: string) => void;
  /** Takes the focus once made: the user moved it to the code before the editor was there. */
  focused?: boolean;
}

/** A Python editor as tall as its code; while editing, Tab indents and Shift-Tab dedents. */
export function CodeEditor({ code, onChange, focused = false }: CodeEditorProps) {
  const latest = useRef(onChange);
  latest.current = onChange;
  const { parent, view } = useHostedView(
    () => {
      const listener = editable((text) => latest.current(text));
      const taken = takeOver(code);
      if (!taken) return newView(code, listener);
      taken.dispatch({ effects: mode.reconfigure(listener) });
      return taken;
    },
    (made) => made.destroy(),
  );
  const focusAtStart = useRef(focused);
  useLayoutEffect(() => {
    if (focusAtStart.current) view.current?.focus();
  }, [view]);
  return <div ref={parent} />;
}

/**
 * Read-only code that grows as an answer streams in. Text added at the end is appended, so
 * the editor parses and redraws only the new lines, not the whole code at every step. Once
 * the answer is complete, its cell takes this view over.
 */
export function GrowingCode({ code }: { code: string }) {
  const { parent, view } = useHostedView(() => newView(code, readOnly), handOver);
  useEffect(() => {
    if (view.current) show(view.current, code);
  }, [view, code]);
  return <div ref={parent} />;
}

function show(editor: EditorView, code: string) {
  const { doc } = editor.state;
  const shown = doc.toString();
  if (code === shown) return;
  const grown = code.startsWith(shown);
  editor.dispatch({
    changes: grown ? { from: doc.length, insert: code.slice(doc.length) } : { from: 0, to: doc.length, insert: code },
    // The code as it arrived is no edit of the user's: undo in the finished cell never takes it back.
    annotations: Transaction.addToHistory.of(false),
  });
}
