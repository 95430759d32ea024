import { Box, Text } from "@mantine/core";

// One labelled value of an information panel; a value that was not given is grayed.
export function InfoItem({
  label,
  value,
  notSpecified,
}: {
  label: string;
  value: string;
  notSpecified: boolean;
}) {
  return (
    <Box style={{ display: "grid", gridTemplateColumns: "4fr 8fr", alignItems: "center" }}>
      <Text fz={14}>{label}</Text>
      {/* An empty value keeps the height of one line of text. */}
      <Text
        fw={500}
        ta="center"
        c={notSpecified ? "gray.6" : undefined}
        bg="gray.0"
        py={4}
        px={12}
        style={{
          borderRadius: 9999,
          border: "1px solid var(--mantine-color-gray-2)",
          minHeight: "calc(1.55em + 10px)",
        }}
      >
        {value}
      </Text>
    </Box>
  );
}
