// The visit screen's small rules: which catalogue tests the add-test search offers, how the
// price field's text becomes the price sent, and how a result field's content is kept.

export type Named = { name: string };

// The tests whose names hold the trimmed search text in any letter case, in catalogue order,
// at most `limit` of them; an empty search offers the first `limit` tests.
export function matchTests<T extends Named>(tests: readonly T[], search: string, limit = 10): T[] {
  const query = search.trim().toLowerCase();
  const out: T[] = [];
  for (const test of tests) {
    if (out.length >= limit) break;
    if (test.name.toLowerCase().includes(query)) out.push(test);
  }
  return out;
}

// The leading integer of the price field's text ("12500.7" gives 12500), or null when the
// text starts with no integer (an empty field), so that nothing is sent.
export function leadingInteger(text: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(text);
  if (!match) return null;
  const n = Number(match[1]);
  return Number.isSafeInteger(n) && n >= -2147483648 && n <= 2147483647 ? n : null;
}

// What a numeric result field keeps of its content: a complete number as its plain decimal
// text without grouping, an incomplete entry (such as "12.") as typed.
export function numericValueText(value: number | bigint | string): string {
  return typeof value === "string" ? value : String(value);
}
