import type { Range } from "@/bindings";

// How a result is marked on the printout: above or below its normal range, within it (also
// when the value holds no number), or no mark at all for a parameter that is not numeric.
export type ResultMark = "above" | "below" | "within" | "none";

const leadingDecimal = /^\s*[-+]?(?:\d+(?:\.\d*)?|\.\d+)/;

// The decimal number at the start of a result text ("12abc" reads 12), or null when it has none.
export function leadingNumber(text: string): number | null {
  const match = leadingDecimal.exec(text);
  return match ? Number(match[0]) : null;
}

export function resultMark(parameter: {
  fieldType: string;
  value: string;
  normal: Range;
}): ResultMark {
  if (parameter.fieldType !== "Numeric") return "none";
  const n = leadingNumber(parameter.value);
  if (n === null) return "within";
  if (n > parameter.normal.max) return "above";
  if (n < parameter.normal.min) return "below";
  return "within";
}
