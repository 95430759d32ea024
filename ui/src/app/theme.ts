import {
  type ActionIconVariant,
  type ButtonVariant,
  Checkbox,
  ComboboxSearch,
  createTheme,
  Drawer,
  type MantineColorsTuple,
  PillsInputField,
  Select,
  Textarea,
  TextInput,
} from "@mantine/core";

import { footerHeight } from "@/config/constants";

// Two extra button variants, styled in styles/global.css.
type GrayVariant = "subtle-gray" | "dark-gray";

declare module "@mantine/core" {
  export interface ButtonProps {
    variant?: ButtonVariant | GrayVariant;
  }
  export interface ActionIconProps {
    variant?: ActionIconVariant | GrayVariant;
  }
}

const primary: MantineColorsTuple = [
  "#FFF7F7",
  "#FFE9E9",
  "#FFD4D4",
  "#FFB9B9",
  "#FF9F9F",
  "#FF8989",
  "#FB7575",
  "#F36565",
  "#E65A5A",
  "#D45555",
];

const fontFamily = "system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif";

// Typed text is names, phone numbers and results: no spelling help, no automatic changes.
const plainTyping = {
  spellCheck: false,
  autoCorrect: "off",
  autoComplete: "off",
  autoCapitalize: "off",
} as const;

export const theme = createTheme({
  fontFamily,
  headings: { fontFamily },
  primaryColor: "primary",
  colors: { primary },
  defaultRadius: "md",
  breakpoints: { xs: "30em", sm: "48em", md: "64em", lg: "74em", xl: "160em" },
  components: {
    Checkbox: Checkbox.extend({ defaultProps: { radius: "sm" } }),
    Drawer: Drawer.extend({
      defaultProps: { size: 400, position: "right" },
      styles: { body: { paddingBottom: footerHeight + 12 } },
    }),
    Select: Select.extend({ defaultProps: { allowDeselect: false, clearable: false } }),
    TextInput: TextInput.extend({ defaultProps: plainTyping }),
    Textarea: Textarea.extend({ defaultProps: plainTyping }),
    ComboboxSearch: ComboboxSearch.extend({ defaultProps: plainTyping }),
    PillsInputField: PillsInputField.extend({
      defaultProps: { spellCheck: false, autoCorrect: "off", autoCapitalize: "off" },
    }),
  },
});
