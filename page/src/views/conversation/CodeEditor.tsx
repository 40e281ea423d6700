import { python } from "@codemirror/lang-python";
import CodeMirror, { type EditorView } from "@uiw/react-codemirror";
import { useEffect, useRef, useState } from "react";
import { editorKeyboard } from "./editorKeyboard";
import { editorTheme } from "./editorTheme";

// Everything of the kit's basic setup stays on except what would distract in a notebook cell;
// the default highlighter gives way to the page's own highlight rules.
const setup = {
  foldGutter: false,
  highlightActiveLine: false,
  crosshairCursor: false,
  syntaxHighlighting: false,
  tabSize: 4,
};

// What every code view of the page shares: Python, the page's keys and colours, its width.
const shared = {
  extensions: [python(), editorKeyboard],
  theme: editorTheme,
  basicSetup: setup,
  indentWithTab: false,
  width: "100%",
};

interface CodeEditorProps {
  code: string;
  onChange: (code: string) => void;
}

/** A Python editor as tall as its code; while editing, Tab indents and Shift-Tab dedents. */
export function CodeEditor({ code, onChange }: CodeEditorProps) {
  return <CodeMirror {...shared} value={code} onChange={onChange} />;
}

/**
 * Read-only code that grows as an answer streams in. Text added at the end is appended, so
 * the editor parses and redraws only the new lines, not the whole code at every step.
 */
export function GrowingCode({ code }: { code: string }) {
  const [initial] = useState(code);
  const view = useRef<EditorView>();
  const latest = useRef(code);
  latest.current = code;
  useEffect(() => {
    if (view.current) show(view.current, code);
  }, [code]);
  return (
    <CodeMirror
      {...shared}
      value={initial}
      editable={false}
      readOnly
      onCreateEditor={(created) => {
        view.current = created;
        // The code may have grown while the editor was being made.
        show(created, latest.current);
      }}
    />
  );
}

function show(editor: EditorView, code: string) {
  const { doc } = editor.state;
  const shown = doc.toString();
  if (code === shown) return;
  const grown = code.startsWith(shown);
  editor.dispatch({
    changes: grown ? { from: doc.length, insert: code.slice(doc.length) } : { from: 0, to: doc.length, insert: code },
  });
}
