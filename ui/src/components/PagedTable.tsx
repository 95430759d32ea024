import { DataTable, type DataTableColumn } from "mantine-datatable";

import { tablePageSize } from "@/config/constants";

import { noRecordsText, pagingText } from "./format/paging";

export type PagedTableProps<T> = {
  // From 1.
  page: number;
  onPageChange: (page: number) => void;
  // The reply's `totalItems`; 0 while nothing has arrived.
  totalRecords: number;
  // The rows of the current page.
  records: T[];
  columns: DataTableColumn<T>[];
  idAccessor?: keyof T & string;
  fetching?: boolean;
  onRowClick?: (record: T) => void;
  // Whether the row under the pointer is highlighted.
  highlightOnHover?: boolean;
};

// The paged lists' table: pages of the back end's size, the strip "from - to / total" or
// "No records" (English in every language). The table scrolls back to its top when the rows
// of another page arrive. Columns keep the widths the screen gives them: a long text ends
// within its own column instead of pushing the others out of view.
export function PagedTable<T>({
  page,
  onPageChange,
  totalRecords,
  records,
  columns,
  idAccessor,
  fetching,
  onRowClick,
  highlightOnHover,
}: PagedTableProps<T>) {
  return (
    <DataTable<T>
      withTableBorder
      highlightOnHover={highlightOnHover}
      withColumnBorders
      borderRadius="md"
      minHeight={200}
      styles={{ table: { tableLayout: "fixed" } }}
      records={records}
      columns={columns}
      idAccessor={idAccessor}
      fetching={fetching}
      page={page}
      onPageChange={onPageChange}
      totalRecords={totalRecords}
      recordsPerPage={tablePageSize}
      noRecordsText={noRecordsText}
      loadingText={noRecordsText}
      paginationText={() => pagingText(page, records.length, totalRecords)}
      onRowClick={onRowClick ? ({ record }) => onRowClick(record) : undefined}
    />
  );
}
