// Where the runtime's distribution comes from and what a fresh runtime gets before it is
// ready. Test builds of the host may point the page at a local mirror and skip the packages;
// a page built with VITE_LUMERA_TEST_HOOKS=0 drops that branch and its module altogether.
import { pyodideIndexUrl, pyodideLoaderIntegrity } from "../settings";
import { installRuntimePackages, type PackageStep } from "./loadRuntime";

export interface Distribution {
  indexURL: string;
  integrity: string;
  installPackages: PackageStep;
}

export const releaseDistribution: Distribution = {
  indexURL: pyodideIndexUrl,
  integrity: pyodideLoaderIntegrity,
  installPackages: installRuntimePackages,
};

export async function runtimeDistribution(): Promise<Distribution> {
  if (import.meta.env.VITE_LUMERA_TEST_HOOKS !== "0") {
    const { testDistribution } = await import("./testBuild/testDistribution");
    return testDistribution(releaseDistribution);
  }
  return releaseDistribution;
}
