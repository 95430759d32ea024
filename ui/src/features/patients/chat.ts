// The address that opens a chat with a patient: the messaging service's click-to-chat page
// followed by the phone number as stored, URL-encoded, so that no stored text can change what
// is opened. Null when there is no number, or when the result is no http(s) address (then the
// shell is not asked at all).
export function chatAddress(prefix: string, phone: string): string | null {
  if (phone === "") return null;
  const address = prefix + encodeURIComponent(phone);
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if ((url.protocol !== "https:" && url.protocol !== "http:") || url.hostname === "") return null;
  return address;
}
