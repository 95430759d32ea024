import { Button } from "@mantine/core";
import { Link } from "react-router";

import classes from "./CellButton.module.css";

// A patient's name in a table, linking to the patient's page. The button takes the direction of
// the name itself, so an Arabic name in the English interface, or a Latin one in the Arabic
// interface, keeps its beginning and ends in the ellipsis when cut.
export function PatientNameLink({ id, name }: { id: string; name: string }) {
  return (
    <Button
      component={Link}
      to={`/patients/${id}`}
      variant="subtle"
      color="gray"
      size="compact-sm"
      className={classes.gray}
      classNames={{ root: classes.root, label: classes.label }}
      title={name}
      dir="auto"
    >
      {name}
    </Button>
  );
}
