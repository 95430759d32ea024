import { CloseButton, TextInput, ThemeIcon } from "@mantine/core";
import { IconSearch } from "@tabler/icons-react";

// A filled search field. Every change goes to the screen at once; waiting for the typing to
// rest is the screen's affair. While it holds text its end offers a button that empties it.
export function SearchInput({
  value,
  onChange,
  placeholder,
}: {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
}) {
  return (
    <TextInput
      variant="filled"
      value={value}
      placeholder={placeholder}
      onChange={(event) => onChange(event.currentTarget.value)}
      rightSectionWidth={40}
      rightSection={
        value === "" ? (
          <ThemeIcon variant="transparent" size={34} color="gray" data-testid="search-icon">
            <IconSearch size={18} />
          </ThemeIcon>
        ) : (
          <CloseButton aria-label="clear" onClick={() => onChange("")} />
        )
      }
    />
  );
}
