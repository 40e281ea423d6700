export function QuestionComposer() {
  return null;
}
