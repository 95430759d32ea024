import { tablePageSize } from "@/config/constants";

export const noRecordsText = "No records";

// The paging strip's text: "from - to / total" over the rows shown, or "No records".
export function pagingText(
  page: number,
  rowsShown: number,
  total: number,
  pageSize = tablePageSize,
): string {
  if (total <= 0) return noRecordsText;
  const from = (page - 1) * pageSize + 1;
  return `${from} - ${from + rowsShown - 1} / ${total}`;
}
