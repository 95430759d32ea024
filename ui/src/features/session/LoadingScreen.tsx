import { Center, Loader } from "@mantine/core";

export function LoadingScreen() {
  return (
    <Center h="100vh" w="100vw">
      <Loader size="xl" type="bars" />
    </Center>
  );
}
