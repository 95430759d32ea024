import { ThemeIcon, type ThemeIconVariant } from "@mantine/core";
import { IconGenderFemale, IconGenderMale } from "@tabler/icons-react";

import { genderColor } from "./format/gender";

export function GenderIcon({ gender, size = 24 }: { gender: string; size?: number }) {
  if (gender === "Male") return <IconGenderMale size={size} />;
  if (gender === "Female") return <IconGenderFemale size={size} />;
  return null;
}

// The gender symbol in the gender's colour.
export function GenderMark({
  gender,
  variant = "transparent",
}: {
  gender: string;
  variant?: ThemeIconVariant;
}) {
  return (
    <ThemeIcon size="lg" variant={variant} color={genderColor(gender)}>
      <GenderIcon gender={gender} />
    </ThemeIcon>
  );
}
