import { makeIcon } from "./makeIcon";

// A rising light above three bars: the answer appearing over the data.
export const LumeraIcon = makeIcon({
  displayName: "LumeraIcon",
  viewBox: "0 0 512 512",
  path: [
    <circle key="light" cx="392" cy="120" r="64" fill="currentColor" />,
    <rect key="low" x="64" y="304" width="96" height="160" rx="28" fill="currentColor" />,
    <rect key="mid" x="208" y="224" width="96" height="240" rx="28" fill="currentColor" />,
    <rect key="high" x="352" y="232" width="96" height="232" rx="28" fill="currentColor" />,
  ],
});
