import { IconBrandSocketIo } from "@tabler/icons-react";

import { useRealtimeConnected } from "@/realtime/useRealtimeConnected";

import { FooterBadge } from "./FooterBadge";

// The texts are the same in every language.
export function ConnectionBadge() {
  const connected = useRealtimeConnected();
  return (
    <FooterBadge leftSection={<IconBrandSocketIo size={16} />}>
      {connected ? "Connected" : "Disconnected"}
    </FooterBadge>
  );
}
