// The colour that marks a gender everywhere: blue, pink, or gray for anything else.
export type GenderColor = "blue" | "pink" | "gray";

export function genderColor(gender: string): GenderColor {
  if (gender === "Male") return "blue";
  if (gender === "Female") return "pink";
  return "gray";
}
