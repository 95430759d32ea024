import { ActionIcon, Combobox, useCombobox } from "@mantine/core";
import { IconPlus } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { useRef, useState } from "react";

import { allTestsQuery } from "@/api/queries";

import { matchTests } from "./visitRules";

// The plus button that adds a catalogue test to the visit: a drop-down with a search field
// and at most ten matching tests.
export function TestPicker({ onPick }: { onPick: (testId: string) => void }) {
  const [search, setSearch] = useState("");
  const button = useRef<HTMLButtonElement>(null);
  // The catalogue the picker offers. The visit page asks for it together with the visit, so the
  // picker finds it read (or on its way) when the visit is shown, and does not ask again.
  const tests = useQuery({ ...allTestsQuery(), refetchOnMount: false });
  const combobox = useCombobox({
    onDropdownOpen: () => combobox.focusSearchInput(),
    onDropdownClose: () => {
      combobox.resetSelectedOption();
      setSearch("");
      button.current?.focus();
    },
  });
  const options = matchTests(tests.data ?? [], search);

  return (
    <Combobox
      store={combobox}
      width={250}
      position="bottom"
      withArrow
      onOptionSubmit={(testId) => {
        onPick(testId);
        combobox.closeDropdown();
      }}
    >
      <Combobox.Target withAriaAttributes={false}>
        <ActionIcon
          ref={button}
          variant="light"
          color="gray"
          size="lg"
          aria-label="add-test"
          onClick={() => combobox.toggleDropdown()}
        >
          <IconPlus />
        </ActionIcon>
      </Combobox.Target>
      <Combobox.Dropdown>
        <Combobox.Search
          value={search}
          onChange={(event) => setSearch(event.currentTarget.value)}
          placeholder=""
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
        />
        <Combobox.Options>
          {options.length > 0 ? (
            options.map((test) => (
              <Combobox.Option value={test.id} key={test.id}>
                {test.name}
              </Combobox.Option>
            ))
          ) : (
            <Combobox.Empty>No results found</Combobox.Empty>
          )}
        </Combobox.Options>
      </Combobox.Dropdown>
    </Combobox>
  );
}
