import { pythonLanguage } from "@codemirror/lang-python";
import { highlightCode } from "@lezer/highlight";
import { forwardRef, useMemo, type ReactNode } from "react";
import { editorClassName } from "./CodeEditor";
import { HINT_BROWSING } from "./editorKeyboard";
import { highlightStyle } from "./editorTheme";

// The editor's content is padded by as much; its line numbers are moved down to match.
const FIRST_NUMBER = { marginTop: "4px" } as const;
const TABS = { tabSize: 4 } as const;

interface StaticCodeProps {
  code: string;
  /** The user is about to work with the code: pointing at it, or moving the focus to it. */
  onUse: (focused: boolean) => void;
}

/**
 * Code as its editor shows it, line numbers and colours included, without the editor, which
 * costs many times more to draw: what an entry scrolled back into view shows until its cell
 * starts its editor.
 */
export const StaticCode = forwardRef<HTMLDivElement, StaticCodeProps>(function StaticCode({ code, onUse }, ref) {
  const lines = useMemo(() => highlightedLines(code), [code]);
  return (
    <div ref={ref} className={editorClassName()} onPointerEnter={() => onUse(false)}>
      <div className="cm-scroller">
        <div className="cm-gutters" aria-hidden="true">
          <div className="cm-gutter cm-lineNumbers">
            {lines.map((_, i) => (
              <div
                key={i}
                className={i === 0 ? "cm-gutterElement cm-activeLineGutter" : "cm-gutterElement"}
                style={i === 0 ? FIRST_NUMBER : undefined}
              >
                {i + 1}
              </div>
            ))}
          </div>
        </div>
        <div
          className="cm-content"
          role="textbox"
          aria-multiline="true"
          aria-label={HINT_BROWSING}
          data-language="python"
          tabIndex={0}
          style={TABS}
          onFocus={() => onUse(true)}
        >
          {lines.map((spans, i) => (
            <div key={i} className="cm-line">
              {spans.length > 0 ? spans : <br />}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
});

// Each line's text, in spans with the editor's highlight classes.
function highlightedLines(code: string): ReactNode[][] {
  const lines: ReactNode[][] = [[]];
  highlightCode(
    code,
    pythonLanguage.parser.parse(code),
    highlightStyle,
    (text, classes) => {
      const line = lines[lines.length - 1];
      line.push(
        classes ? (
          <span key={line.length} className={classes}>
            {text}
          </span>
        ) : (
          text
        ),
      );
    },
    () => lines.push([]),
  );
  return lines;
}
