import { Component, type ErrorInfo, type ReactNode } from "react";
import { CrashScreen } from "./CrashScreen";

interface Props {
  children: ReactNode;
}

interface State {
  hasError: boolean;
}

/**
 * Replaces the whole page with the crash screen when any view fails while drawing. Nothing
 * resets it: a half-broken page is worse than asking the user to reopen the app.
 */
export class AppErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false };

  static getDerivedStateFromError(): State {
    return { hasError: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error("Uncaught error:", error, info);
  }

  render() {
    return this.state.hasError ? <CrashScreen /> : this.props.children;
  }
}
