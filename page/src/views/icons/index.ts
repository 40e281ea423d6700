export { LumeraIcon } from "./LumeraIcon";
export { OpenAIIcon, OllamaIcon } from "./serviceIcons";
export { WarningIcon, CircleIcon } from "./statusIcons";
export { MoonIcon, SunIcon } from "./themeIcons";
export { PlayIcon, StopIcon, EditIcon, AttachmentIcon, SendIcon, CloseIcon, ListIcon } from "./actionIcons";
