import { makeIcon } from "./makeIcon";

const petals = [0, 60, 120, 180, 240, 300];

// Six interlaced loops around the centre.
export const OpenAIIcon = makeIcon({
  displayName: "OpenAIIcon",
  viewBox: "0 0 41 41",
  path: (
    <g fill="none" stroke="currentColor" strokeWidth="2.6">
      {petals.map((angle) => (
        <ellipse key={angle} cx="20.5" cy="12.5" rx="5.2" ry="8.2" transform={`rotate(${angle} 20.5 20.5)`} />
      ))}
    </g>
  ),
});

// A llama's head seen from the front: two tall ears, round eyes and a muzzle.
export const OllamaIcon = makeIcon({
  displayName: "OllamaIcon",
  viewBox: "0 0 646 854",
  path: (
    <g fill="none" stroke="currentColor" strokeWidth="40" strokeLinecap="round" strokeLinejoin="round">
      <path d="M120 814V420c0-80 30-130 70-150V112c0-56 64-56 64 0v130c40-16 98-16 138 0V112c0-56 64-56 64 0v158c40 20 70 70 70 150v394" />
      <ellipse cx="323" cy="590" rx="96" ry="70" />
      <path d="M303 580l20 16 20-16" />
      <circle cx="240" cy="440" r="18" fill="currentColor" />
      <circle cx="406" cy="440" r="18" fill="currentColor" />
    </g>
  ),
});
