import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import "@testing-library/jest-dom/vitest";

// Unmount what each test rendered, so no test sees another's page.
afterEach(cleanup);
