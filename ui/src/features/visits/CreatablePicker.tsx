import { Combobox, Group, InputBase, ScrollArea, Text, useCombobox } from "@mantine/core";
import { IconCheck, IconChevronDown, IconPlus } from "@tabler/icons-react";
import { type ReactNode, useEffect, useState } from "react";

import { type PickerItem, rankOptions } from "./doctorRules";

const createOption = "$create";

export type CreatablePickerProps = {
  label?: ReactNode;
  value: string | null;
  onChange: (value: string) => void;
  onCreate: (text: string) => string;
  position?: "bottom" | "top";
  data: PickerItem[];
  leftSection?: ReactNode;
  disabled?: boolean;
  required?: boolean;
  createLabel?: string;
  noData?: string;
  autoFocus?: boolean;
  placeholder?: string;
  maxOptions?: number;
};

// A text field with a list of ranked options and, for any typed text, an option that creates
// an entry of it. Leaving the field with a typed text while nothing is picked creates it too.
export function CreatablePicker({
  label,
  value,
  onChange,
  onCreate,
  position,
  data,
  leftSection,
  disabled = false,
  required = false,
  createLabel = "Create",
  noData = "No data",
  autoFocus = false,
  placeholder = "Pick value",
  maxOptions = 25,
}: CreatablePickerProps) {
  const combobox = useCombobox();
  const [search, setSearch] = useState(value ?? "");
  const options = rankOptions(data, search, maxOptions);

  useEffect(() => {
    combobox.selectFirstOption();
    // Only a new search text moves the highlight.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search]);

  const take = (chosen: string) => {
    const next = chosen === createOption ? onCreate(search) : chosen;
    onChange(next);
    setSearch(next);
    combobox.closeDropdown();
  };

  return (
    <Combobox store={combobox} position={position} onOptionSubmit={take}>
      <Combobox.Target>
        <InputBase
          label={label}
          leftSection={leftSection}
          rightSection={<IconChevronDown size={16} />}
          rightSectionPointerEvents="none"
          disabled={disabled}
          required={required}
          autoFocus={autoFocus}
          placeholder={placeholder}
          value={search}
          onClick={() => combobox.openDropdown()}
          onFocus={() => combobox.openDropdown()}
          onChange={(event) => {
            combobox.openDropdown();
            setSearch(event.currentTarget.value);
          }}
          onBlur={() => {
            combobox.closeDropdown();
            if (!value && search !== "") take(createOption);
            else setSearch(value ?? "");
          }}
        />
      </Combobox.Target>
      <Combobox.Dropdown>
        <Combobox.Options>
          <ScrollArea.Autosize mah={320} type="scroll">
            {data.length === 0 && search === "" ? (
              <Text ta="center" c="dimmed" size="sm">
                {noData}
              </Text>
            ) : (
              <>
                {options.map((item) => (
                  <Combobox.Option value={item.value} key={item.value}>
                    <Group gap={6} wrap="nowrap">
                      {item.value === value && (
                        <IconCheck size={12} color="var(--mantine-color-gray-6)" />
                      )}
                      <span style={{ flex: 1 }}>{item.label}</span>
                      {item.shortcut && (
                        <Text
                          size="xs"
                          fw={500}
                          c="gray.7"
                          bg="gray.1"
                          px={4}
                          style={{ borderRadius: 4 }}
                        >
                          {item.shortcut}
                        </Text>
                      )}
                    </Group>
                  </Combobox.Option>
                ))}
                {search !== "" && (
                  <Combobox.Option value={createOption}>
                    <Group gap={6} wrap="nowrap">
                      <IconPlus size={14} stroke={3} color="var(--mantine-color-gray-6)" />
                      <span>
                        <Text span c="gray.6">{`${createLabel} `}</Text>
                        {search}
                      </span>
                    </Group>
                  </Combobox.Option>
                )}
              </>
            )}
          </ScrollArea.Autosize>
        </Combobox.Options>
      </Combobox.Dropdown>
    </Combobox>
  );
}
