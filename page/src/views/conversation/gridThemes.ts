import type { Theme } from "@glideapps/glide-data-grid";

// Light is the grid's own default look, written out so both modes are complete and explicit.

const shared = {
  accentColor: "#4F5DFF",
  accentFg: "#FFFFFF",
  fgIconHeader: "#FFFFFF",
  cellHorizontalPadding: 8,
  cellVerticalPadding: 3,
  headerIconSize: 18,
  headerFontStyle: "600 13px",
  baseFontStyle: "13px",
  markerFontStyle: "9px",
  editorFontSize: "13px",
  lineHeight: 1.4,
  fontFamily:
    "Inter, Roboto, -apple-system, BlinkMacSystemFont, avenir next, avenir, segoe ui, helvetica neue, helvetica, Ubuntu, noto, arial, sans-serif",
} satisfies Partial<Theme>;

export const lightGridTheme: Theme = {
  ...shared,
  accentLight: "rgba(62, 116, 253, 0.1)",
  textDark: "#313139",
  textMedium: "#737383",
  textLight: "#B2B2C0",
  textBubble: "#313139",
  bgIconHeader: "#737383",
  textHeader: "#313139",
  textGroupHeader: "#313139BB",
  textHeaderSelected: "#FFFFFF",
  bgCell: "#FFFFFF",
  bgCellMedium: "#FAFAFB",
  bgHeader: "#F7F7F8",
  bgHeaderHasFocus: "#E9E9EB",
  bgHeaderHovered: "#EFEFF1",
  bgBubble: "#EDEDF3",
  bgBubbleSelected: "#FFFFFF",
  bgSearchResult: "#fff9e3",
  borderColor: "rgba(115, 116, 131, 0.16)",
  drilldownBorder: "rgba(0, 0, 0, 0)",
  linkColor: "#353fb5",
};

export const darkGridTheme: Theme = {
  ...shared,
  accentLight: "rgba(62, 116, 253, 0.2)",
  textDark: "white",
  textMedium: "#9A9A9A",
  textLight: "#32CD32",
  textBubble: "#EDEDF3",
  bgIconHeader: "#4F5DFF",
  textHeader: "#EDEDF3",
  textGroupHeader: "#EDEDF3BB",
  textHeaderSelected: "white",
  bgCell: "#1B202B",
  bgCellMedium: "#2D2D2D",
  bgHeader: "#1B203F",
  bgHeaderHasFocus: "#1B3064",
  bgHeaderHovered: "#1B2057",
  bgBubble: "#313139",
  bgBubbleSelected: "#4F5DFF",
  bgSearchResult: "#41414D",
  borderColor: "rgba(255, 255, 255, 0.16)",
  drilldownBorder: "rgba(255, 255, 255, 0)",
  linkColor: "#4F5DFF",
};
