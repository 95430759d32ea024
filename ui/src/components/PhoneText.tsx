import { phoneDisplay } from "./format/phone";

// A phone number reads left to right in the right-to-left layout too.
export function PhoneText({ phone }: { phone: string }) {
  return (
    <span dir="ltr" style={{ unicodeBidi: "isolate" }}>
      {phoneDisplay(phone)}
    </span>
  );
}
