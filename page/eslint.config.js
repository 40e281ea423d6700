// Lint for the page: TypeScript's recommended rules, no import cycles, and the boundaries
// that keep the tree honest about where things live.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import tseslint from "typescript-eslint";

const tests = ["src/**/*.test.{ts,tsx}", "src/testing/**", "vitest.setup.ts"];

const zustand = {
  group: ["zustand", "zustand/*"],
  message: "The state library is used only in src/state; read the stores through its hooks.",
};
const testLibraries = {
  group: ["vitest", "vitest/*", "@testing-library/*", "jsdom"],
  message: "Test libraries belong in test files and src/testing.",
};
const restrictImports = (...patterns) => ({ "no-restricted-imports": ["error", { patterns }] });

// Folder boundaries: each zone forbids files under `target` to import from `from`.
const folderZones = [
  {
    target: "./src/worker",
    from: "./src",
    except: ["./worker", "./protocol", "./utils"],
    message: "Code in the worker reaches only src/worker, src/protocol and src/utils.",
  },
  {
    target: ["./src/protocol", "./src/utils"],
    from: "./src",
    except: ["./protocol", "./utils"],
    message: "Shared by the page and the worker: it depends on neither.",
  },
  {
    target: "./src/bridge",
    from: "./src",
    except: ["./bridge"],
    message: "The bridge depends on nothing of the page.",
  },
  {
    target: "./src/state",
    from: [
      "./src/runtime",
      "./src/composer",
      "./src/conversation",
      "./src/files",
      "./src/views",
      "./src/export",
      "./src/worker",
    ],
    message: "The stores sit below the runtime, the conversation, the composer, the file readers and the views.",
  },
  {
    target: "./src/files",
    from: "./src",
    except: ["./files", "./state/types.ts", "./utils"],
    message: "Reading files depends only on the records it makes and src/utils.",
  },
  {
    target: "./src/conversation",
    from: ["./src/composer", "./src/views", "./src/export"],
    message: "The composer and the views call the conversation; it knows nothing of them.",
  },
  {
    target: "./src/composer",
    from: ["./src/runtime", "./src/bridge"],
    message: "The composer is UI only: a question goes through the conversation controller.",
  },
  {
    target: ["./src/views", "./src/export"],
    from: "./src/bridge/transport.ts",
    message: "Views reach the host through useHost, never its transport.",
  },
  {
    target: "./src/runtime",
    from: "./src/views",
    message: "The views show what the runtime gives; the runtime knows nothing of them.",
  },
  {
    target: "./src/views/settings",
    from: "./src/views/header",
    message: "The header opens the settings, not the other way round.",
  },
];
const pageSideOfWorker = {
  target: ["./src/!(worker)/**", "./src/*"],
  from: "./src/worker",
  message: "The page reaches the worker only through its messages (src/protocol).",
};

export default tseslint.config(
  { ignores: ["dist", "node_modules", "public"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}", "*.ts", "*.js"],
    plugins: { "import-x": importX },
    settings: {
      // Without these the import rules would read only .js files and miss cycles through TypeScript.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".json"] })],
    },
    rules: {
      "import-x/no-cycle": "error",
      "import-x/no-restricted-paths": ["error", { zones: [...folderZones, pageSideOfWorker] }],
      "no-restricted-syntax": [
        "error",
        {
          selector: "MemberExpression[property.name=/^(__lumera|webkit)$/], MemberExpression[object.name='webkit']",
          message: "Only src/bridge talks to the host; call its functions instead.",
        },
      ],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  { files: ["src/bridge/**"], rules: { "no-restricted-syntax": "off" } },
  // The page starts the worker from here by its script's address; tests may drive its core in-process.
  {
    files: ["src/runtime/workerChannel.ts", ...tests],
    rules: { "import-x/no-restricted-paths": ["error", { zones: folderZones }] },
  },
  // The spreadsheet reader leaves empty cells as holes in a row, and tests write such rows literally.
  { files: tests, rules: { "no-sparse-arrays": "off" } },
  { files: ["src/**/*.{ts,tsx}"], ignores: ["src/state/**", ...tests], rules: restrictImports(zustand, testLibraries) },
  { files: ["src/state/**"], ignores: tests, rules: restrictImports(testLibraries) },
  { files: tests, ignores: ["src/state/**"], rules: restrictImports(zustand) },
);
