import { Button } from "@mantine/core";
import { useMutation } from "@tanstack/react-query";

import { seedDefaultTests } from "@/catalogueSeed/seed";

// Sends the built-in catalogue again, as after a login; the back end skips stored names.
export function DataPanel() {
  const seed = useMutation({ mutationFn: seedDefaultTests });
  return (
    <Button loading={seed.isPending} onClick={() => seed.mutate()}>
      Perform seed
    </Button>
  );
}
