import { makeIcon } from "./makeIcon";

// The round stroke join softens the triangle's corners.
export const PlayIcon = makeIcon({
  displayName: "PlayIcon",
  viewBox: "0 0 512 512",
  path: (
    <path
      d="M152 104l256 152-256 152z"
      fill="currentColor"
      stroke="currentColor"
      strokeWidth="48"
      strokeLinejoin="round"
    />
  ),
});

export const StopIcon = makeIcon({
  displayName: "StopIcon",
  viewBox: "0 0 512 512",
  path: <rect x="128" y="128" width="256" height="256" rx="32" fill="currentColor" />,
});

export const EditIcon = makeIcon({
  displayName: "EditIcon",
  viewBox: "0 0 24 24",
  path: (
    <g fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M3 8h9.5M17.5 8H21" />
      <circle cx="15" cy="8" r="2.5" />
      <path d="M3 16h3.5M11.5 16H21" />
      <circle cx="9" cy="16" r="2.5" />
    </g>
  ),
});

export const AttachmentIcon = makeIcon({
  displayName: "AttachmentIcon",
  viewBox: "0 0 24 24",
  path: (
    <path
      d="M21.4 11.1l-9.2 9.2a6 6 0 0 1-8.5-8.5l9.2-9.2a4 4 0 0 1 5.7 5.7l-9.2 9.2a2 2 0 0 1-2.8-2.8l8.5-8.5"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
    />
  ),
});

export const SendIcon = makeIcon({
  displayName: "SendIcon",
  viewBox: "0 0 16 16",
  path: (
    <path
      fill="currentColor"
      fillRule="evenodd"
      d="M1.2 1.1l14 6.4a.55.55 0 0 1 0 1L1.2 14.9a.5.5 0 0 1-.7-.6L2.6 8 .5 1.7a.5.5 0 0 1 .7-.6zM3.6 7.3h5.2v1.4H3.6z"
    />
  ),
});

export const CloseIcon = makeIcon({
  displayName: "CloseIcon",
  viewBox: "0 0 24 24",
  path: <path d="M6 6l12 12M18 6L6 18" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />,
});

export const ListIcon = makeIcon({
  displayName: "ListIcon",
  viewBox: "0 0 512 512",
  path: <path d="M96 128h320M96 256h320M96 384h320" stroke="currentColor" strokeWidth="40" strokeLinecap="round" />,
});
