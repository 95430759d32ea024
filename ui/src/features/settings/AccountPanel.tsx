import { Avatar, Divider, Grid, Group, Skeleton, Stack, Title } from "@mantine/core";
import { IconUserCircle } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { useAtomValue } from "jotai";
import type { ReactNode } from "react";

import { profileQuery } from "@/api/queries";
import { PhoneText } from "@/components/PhoneText";
import { useTranslator } from "@/i18n/I18nProvider";
import { appDataAtom } from "@/state/atoms";

function ValueRow({ label, value }: { label: string; value: ReactNode }) {
  return (
    <Grid>
      <Grid.Col span={4}>{label}</Grid.Col>
      <Grid.Col span={8} fw={500}>
        {value ?? <Skeleton h={20} w={200} />}
      </Grid.Col>
    </Grid>
  );
}

// The account on the platform; a failed request keeps the skeletons (the query is silent).
export function AccountPanel() {
  const translate = useTranslator();
  const { token } = useAtomValue(appDataAtom);
  const profile = useQuery(profileQuery(token));
  const { fullName, username, address } = profile.data ?? {};
  const phone = username === undefined ? undefined : <PhoneText phone={username} />;
  return (
    <Stack data-account>
      <Group>
        <Avatar size={64}>
          <IconUserCircle size={48} />
        </Avatar>
        <Stack gap={4}>
          {fullName === undefined ? (
            <Skeleton h={28} w={200} />
          ) : (
            <Title order={3}>{fullName}</Title>
          )}
          {phone ?? <Skeleton h={15} w={120} />}
        </Stack>
      </Group>
      <Divider />
      <ValueRow label={translate("name")} value={fullName} />
      <ValueRow label={translate("phoneNumber")} value={phone} />
      <ValueRow label={translate("address")} value={address} />
    </Stack>
  );
}
