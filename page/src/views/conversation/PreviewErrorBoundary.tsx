import { Component, type ReactNode } from "react";

interface Props {
  children: ReactNode;
  fallback: ReactNode;
}

/** Keeps a grid that fails while drawing from taking its card, or the conversation, with it. */
export class PreviewErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error("PreviewErrorBoundary caught an error", error);
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
