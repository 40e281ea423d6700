import { makeIcon } from "./makeIcon";

export const MoonIcon = makeIcon({
  displayName: "MoonIcon",
  viewBox: "0 0 24 24",
  d: "M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z",
});

const rays = [
  "M12 1v2",
  "M12 21v2",
  "M1 12h2",
  "M21 12h2",
  "M4.22 4.22l1.42 1.42",
  "M18.36 18.36l1.42 1.42",
  "M4.22 19.78l1.42-1.42",
  "M18.36 5.64l1.42-1.42",
];

export const SunIcon = makeIcon({
  displayName: "SunIcon",
  viewBox: "0 0 24 24",
  path: (
    <g fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <circle cx="12" cy="12" r="5" />
      {rays.map((d) => (
        <path key={d} d={d} />
      ))}
    </g>
  ),
});
