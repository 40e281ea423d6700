// Test builds only: without packages the wrapper's first imports (pandas, plotly) would fail
// every run, so the runtime gets the minimal modules of site-packages/ under those names.
// They are enough for the page's own scripts to run pure-Python answers, nothing more.
import { createRuntimeClient } from "../client";
import type { PackageStep } from "../loadRuntime";

const sources = import.meta.glob<string>("./site-packages/**/*.py", { query: "?raw", import: "default", eager: true });

const SOURCES_GLOBAL = "_lumera_test_modules";
const INSTALL_SCRIPT = `
def _lumera_install(sources):
    import importlib, json, os, sysconfig
    root = sysconfig.get_path("purelib")
    for path, source in json.loads(sources).items():
        target = os.path.join(root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as file:
            file.write(source)
    importlib.invalidate_caches()

_lumera_install(${SOURCES_GLOBAL})
del _lumera_install, ${SOURCES_GLOBAL}
`;

export const installTestModules: PackageStep = async (channel) => {
  const files = Object.fromEntries(
    Object.entries(sources).map(([path, source]) => [path.replace("./site-packages/", ""), source]),
  );
  const runtime = createRuntimeClient(channel);
  await runtime.setGlobal(SOURCES_GLOBAL, JSON.stringify(files));
  await runtime.runPythonAsync(INSTALL_SCRIPT);
};
