// Web addresses the page uses. None is shown to the user except where a view says so.

export const productSiteUrl = "https://lumera.ai";
export const openAIPlatformUrl = "https://platform.openai.com";
export const ollamaProjectUrl = "https://github.com/ollama/ollama";
export const projectRepositoryUrl = "https://github.com/lumera-ai/lumera";

// The Python runtime's distribution: Pyodide 0.26.0, full build. The loader is refused
// unless its bytes match this digest (the same file ships in the pyodide npm package).
export const pyodideIndexUrl = "https://cdn.jsdelivr.net/pyodide/v0.26.0/full/";
export const pyodideLoaderIntegrity = "sha384-KQtL+EUxNlEbNm6gFVMiDz6Glmgq4QV4VZdSHIrcpw4tCRUGtjUeLJbuQAIfxFfM";
