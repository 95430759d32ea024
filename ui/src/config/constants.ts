// Measures and addresses that several screens share; one definition each.

export const navbarWidth = 72;
export const asideWidth = 400;
// The window's footer strip (status badges) under every screen; the printout's sheet footer is
// `sheetFooterMinHeight` in print/layout.ts.
export const footerHeight = 24;

// Rows of one page of the paged lists: the back end serves pages of 20 rows, so the tables
// count their pages with the same size (with any other size some rows could not be reached).
export const tablePageSize = 20;

// An A4 sheet at 96 pixels an inch.
export const a4Width = 794;
export const a4Height = 1123;
export const printWindowScale = 0.7;
export const previewScale = 0.6;

// Both come from the build setting ORU_API_URL.
export const apiBaseUrl: string = __ORU_API_BASE_URL__;
export const socketServerUrl: string = __ORU_SOCKET_SERVER_URL__;

// The click-to-chat page of the messaging service; a patient's phone number follows it.
export const chatUrl: string = __ORU_CHAT_URL__;

// The platform's own pages (account registration) are served from the same address.
export const accountsSiteUrl: string = apiBaseUrl;

// A number reserved for fiction: the help page shows it until the laboratory's maker has one.
export const supportPhoneNumber = "+1 555 0100";

// The address of a platform request path ("/accounts/login").
export function server(path: string): string {
  return apiBaseUrl + path;
}
