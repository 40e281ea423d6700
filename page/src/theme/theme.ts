import { extendTheme, type ThemeConfig } from "@chakra-ui/react";

// The first start shows light mode and the system setting is never followed; the kit keeps
// the user's choice in the page storage.
const config: ThemeConfig = {
  initialColorMode: "light",
  useSystemColorMode: false,
};

const textFace = `"Inter Variable", "Inter Fallback", -apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif`;

// The kit's body rule already gives the mode's text and background colours, line height 1.5
// and the 200 ms background transition; these rules add what the page needs on top.
export const theme = extendTheme({
  config,
  fonts: { body: textFace, heading: textFace },
  styles: {
    global: {
      "*": { boxSizing: "border-box", margin: 0, padding: 0 },
      "html, body": { maxWidth: "100vw", overflowX: "hidden" },
      a: { color: "inherit", textDecoration: "none" },
    },
  },
});
