import { IconBrandSocketIo } from "@tabler/icons-react";

import { useRealtimeConnected } from "@/realtime/useRealtimeConnected";
import { FooterBadge } from "./FooterBadge";

// The realtime link's state, changing with the link. The texts are the same in every language.
export function ConnectionBadge() {
  const connected = useRealtimeConnected();
  return <FooterBadge leftSection={<IconBrandSocketIo size={16} />}>{connected ? "Connected" : "Disconnected"}</FooterBadge>;
}
