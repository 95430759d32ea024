/// <reference types="vite/client" />

// Filled in by the build from ORU_API_URL (see vite.config.ts).
declare const __ORU_API_BASE_URL__: string;
declare const __ORU_SOCKET_SERVER_URL__: string;
// Filled in from ORU_CHAT_URL.
declare const __ORU_CHAT_URL__: string;
