// The state of a paged list with a search field (the patients, tests and visits pages): what
// the field holds, and what the list is asked for, the search text once the typing has rested
// with its page and the list's order.
import { useDebouncedCallback } from "@mantine/hooks";
import { useCallback, useState } from "react";

export type ListState = { page: number; search: string };

// A new settled text starts at page 1 in the same step, so that each settled text is asked for
// once (not first once more with the old text, or at the old page). The same text again changes
// nothing: the page stays, and nothing is asked again.
export function settleSearch(current: ListState, text: string): ListState {
  return current.search === text ? current : { page: 1, search: text };
}

export type PagedSearch = ListState & {
  // What the field holds, and its change handler.
  text: string;
  changeText: (text: string) => void;
  // Stays the same for the screen's life.
  setPage: (page: number) => void;
};

// `settleMs`: how long the typing rests before the list is asked for the text; 0 asks at once,
// in the same drawing as the field. No sort is picked on these pages: each page's order is
// fixed.
export function usePagedSearch({ settleMs }: { settleMs: number }): PagedSearch {
  const [text, setText] = useState("");
  const [list, setList] = useState<ListState>({ page: 1, search: "" });
  const settle = useDebouncedCallback(
    (typed: string) => setList((current) => settleSearch(current, typed)),
    settleMs,
  );
  const setPage = useCallback((page: number) => setList((current) => ({ ...current, page })), []);
  const changeText = (typed: string) => {
    setText(typed);
    if (settleMs > 0) settle(typed);
    else setList((current) => settleSearch(current, typed));
  };
  return { ...list, text, changeText, setPage };
}
