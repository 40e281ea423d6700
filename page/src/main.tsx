import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@fontsource-variable/inter";
import "./theme/fonts.css";
import { App } from "./App";
import { showStoppedNotice } from "./views/crash/stoppedNotice";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
showStoppedNotice();
