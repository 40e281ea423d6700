import { extendTheme, type StyleFunctionProps, type ThemeConfig } from "@chakra-ui/react";

// The first start shows light mode and the system setting is never followed; the kit keeps
// the user's choice in the page storage.
const config: ThemeConfig = {
  initialColorMode: "light",
  useSystemColorMode: false,
};

const textFace = `"Inter Variable", "Inter Fallback", -apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif`;

// The kit's body rule already gives the mode's text and background colours, line height 1.5
// and the 200 ms background transition; these rules add what the page needs on top.
// White text on the kit's light-mode solid colours (the 500 shades) falls short of 4.5:1; one
// shade darker keeps it. Schemes drawn with dark text keep theirs.
const darkTextSchemes = new Set(["gray", "whiteAlpha", "blackAlpha", "yellow", "cyan"]);
function solidButton({ colorScheme: c, colorMode }: StyleFunctionProps) {
  if (colorMode === "dark" || darkTextSchemes.has(c)) return {};
  return { bg: `${c}.600`, _hover: { bg: `${c}.700`, _disabled: { bg: `${c}.600` } }, _active: { bg: `${c}.800` } };
}

export const theme = extendTheme({
  config,
  fonts: { body: textFace, heading: textFace },
  // Text colours that keep WCAG AA contrast (4.5:1) on the page's and the dialogs' backgrounds.
  semanticTokens: {
    colors: {
      "text-muted": { default: "gray.600", _dark: "gray.300" },
      link: { default: "blue.600", _dark: "blue.300" },
    },
  },
  components: {
    // A link in a sentence is told apart by its underline, not by its colour alone.
    Link: { baseStyle: { color: "link", textDecoration: "underline" } },
    Button: { variants: { solid: solidButton } },
  },
  styles: {
    global: {
      "*": { boxSizing: "border-box", margin: 0, padding: 0 },
      "html, body": { maxWidth: "100vw", overflowX: "hidden" },
      a: { color: "inherit", textDecoration: "none" },
    },
  },
});
