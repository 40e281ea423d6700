import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import pyodideCore from "./src/runtime/pyodideCore.json";

// The runtime's core ships with the page under pyodide/, taken from the npm package of the
// pinned version; a file whose digest is not the pinned one fails the build.
function shipPyodideCore(): Plugin {
  return {
    name: "lumera-ship-pyodide-core",
    apply: "build",
    generateBundle() {
      for (const [name, digest] of Object.entries(pyodideCore)) {
        const source = readFileSync(fileURLToPath(new URL(`./node_modules/pyodide/${name}`, import.meta.url)));
        const actual = createHash("sha256").update(source).digest("hex");
        if (actual !== digest)
          this.error(`node_modules/pyodide/${name} has digest ${actual}, not the pinned ${digest}`);
        this.emitFile({ type: "asset", fileName: `pyodide/${name}`, source });
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), shipPyodideCore()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The host serves every file from memory; no need for a modulepreload polyfill or inlined assets.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    // The not-found page is a second entry so the host can serve dist/404.html for unknown paths.
    rollupOptions: {
      input: {
        main: fileURLToPath(new URL("./index.html", import.meta.url)),
        notFound: fileURLToPath(new URL("./404.html", import.meta.url)),
      },
    },
  },
  worker: { format: "es" },
  server: { host: "127.0.0.1", port: 3000, strictPort: true },
  test: {
    environment: "jsdom",
    setupFiles: ["./vitest.setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
