import { makeIcon } from "./makeIcon";

export const WarningIcon = makeIcon({
  displayName: "WarningIcon",
  viewBox: "0 0 24 24",
  path: (
    <path
      fill="currentColor"
      fillRule="evenodd"
      d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1.2 4.5h2.4l-.4 8h-1.6zM12 16a1.4 1.4 0 1 0 0 2.8 1.4 1.4 0 0 0 0-2.8z"
    />
  ),
});

export const CircleIcon = makeIcon({
  displayName: "CircleIcon",
  viewBox: "0 0 512 512",
  path: <circle cx="256" cy="256" r="180" fill="currentColor" />,
});
