// Test builds only: the host injects a local mirror's address and may switch the package
// step off (the package wheels cannot be fetched on test machines). The loader is still the
// pinned one, checked against the same digest.
import type { Distribution } from "../distribution";
import { installTestModules } from "./installTestModules";

declare global {
  interface Window {
    __lumeraTestPyodideUrl?: string;
    __lumeraTestPyodidePackages?: string;
  }
}

export function testDistribution(release: Distribution): Distribution {
  const url = window.__lumeraTestPyodideUrl;
  const packages = window.__lumeraTestPyodidePackages;
  return {
    ...release,
    indexURL: typeof url === "string" && url !== "" ? (url.endsWith("/") ? url : `${url}/`) : release.indexURL,
    installPackages: packages === "none" ? installTestModules : release.installPackages,
  };
}
