// Counts, prices and amounts in the web view's default number format (the system's digit
// grouping, no currency), whatever the interface language. `locale` is for tests only.
export function formatNumber(value: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(value);
}

// A percentage with at most one decimal and the sign kept: 33.3333 gives "33.3%".
export function formatPercent(value: number, locale?: string): string {
  return `${new Intl.NumberFormat(locale, { maximumFractionDigits: 1 }).format(value)}%`;
}
