import { parsePhoneNumberFromString } from "libphonenumber-js";

// Numbers written without a country code are numbers of this region.
export const defaultPhoneRegion = "IQ";

// A stored phone number as shown: international form ("+964 770 123 4567") when it is a valid
// number, otherwise the stored text unchanged. Shown left to right in both layouts (PhoneText).
export function phoneDisplay(phone: string): string {
  const number = parsePhoneNumberFromString(phone, defaultPhoneRegion);
  if (!number || !number.isValid()) return phone;
  return number.formatInternational();
}
