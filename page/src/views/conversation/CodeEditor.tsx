import { python } from "@codemirror/lang-python";
import CodeMirror from "@uiw/react-codemirror";
import { editorKeyboard } from "./editorKeyboard";
import { editorTheme } from "./editorTheme";

const extensions = [python(), editorKeyboard];

// Everything of the kit's basic setup stays on except what would distract in a notebook cell;
// the default highlighter gives way to the page's own highlight rules.
const setup = {
  foldGutter: false,
  highlightActiveLine: false,
  crosshairCursor: false,
  syntaxHighlighting: false,
  tabSize: 4,
};

interface CodeEditorProps {
  code: string;
  /** Absent: the code is shown read-only. */
  onChange?: (code: string) => void;
}

/** A Python editor as tall as its code; while editing, Tab indents and Shift-Tab dedents. */
export function CodeEditor({ code, onChange }: CodeEditorProps) {
  return (
    <CodeMirror
      value={code}
      onChange={onChange}
      editable={onChange !== undefined}
      readOnly={onChange === undefined}
      extensions={extensions}
      theme={editorTheme}
      basicSetup={setup}
      indentWithTab={false}
      width="100%"
    />
  );
}
