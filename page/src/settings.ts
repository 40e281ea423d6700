// Web addresses the page uses. None is shown to the user except where a view says so.
import remoteSources from "./remoteSources.json";

export const productSiteUrl = "https://lumera.ai";
export const openAIPlatformUrl = "https://platform.openai.com";
export const ollamaProjectUrl = "https://github.com/ollama/ollama";
export const projectRepositoryUrl = "https://github.com/lumera-ai/lumera";

// The Python runtime's distribution: Pyodide 0.26.0, full build. The loader is refused
// unless its bytes match this digest (the same file ships in the pyodide npm package). The
// addresses the page fetches from live in one file the host reads too, for the page's policy.
export const pyodideIndexUrl = remoteSources.distribution;
export const pyodideLoaderIntegrity = "sha384-KQtL+EUxNlEbNm6gFVMiDz6Glmgq4QV4VZdSHIrcpw4tCRUGtjUeLJbuQAIfxFfM";
