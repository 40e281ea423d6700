import { Textarea } from "@chakra-ui/react";
import { useLayoutEffect, useRef, type KeyboardEvent } from "react";

const MAX_ROWS = 4;

interface QuestionTextareaProps {
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
}

/** One row when empty, growing with its content up to four rows and scrolling beyond. */
export function QuestionTextarea({ value, onChange, onSubmit }: QuestionTextareaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    const maxHeight = parseFloat(style.lineHeight) * MAX_ROWS + padding;
    el.style.height = "auto";
    const wanted = el.scrollHeight;
    // Before layout (or without one) the measures are not numbers; keep the one-row height.
    if (!Number.isFinite(maxHeight) || wanted === 0) return;
    el.style.height = `${Math.min(wanted, maxHeight)}px`;
    el.style.overflowY = wanted > maxHeight ? "auto" : "hidden";
  }, [value]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      event.stopPropagation();
      onSubmit();
    } else if (event.key === "Escape") {
      event.currentTarget.blur();
    }
  };

  return (
    <Textarea
      ref={ref}
      id="question-textarea"
      aria-label="Question"
      placeholder="What would you like to ask?"
      _dark={{ _placeholder: { color: "gray.400" } }}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      onKeyDown={onKeyDown}
      rows={1}
      minH={0}
      resize="none"
      border="none"
      outline="none"
      _focus={{ boxShadow: "none" }}
      _focusVisible={{ boxShadow: "none", outline: "none" }}
      py="1rem"
      pl={0}
      overflowY="hidden"
      autoFocus
    />
  );
}
