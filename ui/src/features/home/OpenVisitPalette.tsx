import { Button } from "@mantine/core";
import { Spotlight } from "@mantine/spotlight";
import { IconPlus, IconSearch } from "@tabler/icons-react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useAtomValue } from "jotai";
import { useState } from "react";
import { useNavigate } from "react-router";

import { openVisit, VisitNotStoredError } from "@/api/openVisit";
import { patientsSearchQuery } from "@/api/queries";
import type { Patient } from "@/bindings";
import { GenderMark } from "@/components/GenderMark";
import { useNotify } from "@/components/notify";
import { useTranslator } from "@/i18n/I18nProvider";
import { appDataAtom } from "@/state/atoms";

import { openVisitPalette, openVisitPaletteStore } from "./paletteStore";

// The open-visit palette, mounted once for the life of the document. It finds patients by a
// part of the name or of the phone number (the back end's search, not filtered again here);
// picking one opens a new visit for them and shows it; "Add" registers a new patient first.
export function OpenVisitPalette() {
  const translate = useTranslator();
  const notify = useNotify();
  const navigate = useNavigate();
  const { auth } = useAtomValue(appDataAtom);
  const [query, setQuery] = useState("");

  // The entries of the latest answer stay until the next one arrives, and also when a search
  // fails: an empty list here would read as "no patient matches".
  const { data } = useQuery({
    ...patientsSearchQuery(query),
    placeholderData: keepPreviousData,
    enabled: auth === "Authenticated",
  });
  const [patients, setPatients] = useState<Patient[]>([]);
  if (data && data.data !== patients) setPatients(data.data);

  const pick = (patientId: string) => {
    openVisit(patientId).then(
      (visitId) => navigate(`/visits/${visitId}`),
      (error: unknown) => {
        if (error instanceof VisitNotStoredError) notify.error(translate("visitNotOpened"));
      },
    );
  };

  const add = () => {
    openVisitPalette.close();
    void navigate("/patients/add?from=HOME");
  };

  return (
    <Spotlight.Root
      store={openVisitPaletteStore}
      query={query}
      onQueryChange={setQuery}
      onSpotlightClose={() => setQuery("")}
      shortcut={null}
      scrollable
      maxHeight={350}
    >
      <Spotlight.Search
        className="noFocusRing"
        placeholder={translate("openVisit")}
        leftSection={<IconSearch size={18} />}
        leftSectionPointerEvents="all"
        rightSectionPointerEvents="all"
        styles={{ section: { width: "auto", minWidth: 48 } }}
        rightSection={
          <Button size="xs" mx="xs" leftSection={<IconPlus size={16} />} onClick={add}>
            {translate("add")}
          </Button>
        }
      />
      <Spotlight.ActionsList>
        {patients.map((patient) => (
          <Spotlight.Action
            key={patient.id}
            data-patient-id={patient.id}
            label={patient.name}
            description={patient.phoneNumber}
            leftSection={<GenderMark gender={patient.gender} />}
            onClick={() => pick(patient.id)}
          />
        ))}
      </Spotlight.ActionsList>
    </Spotlight.Root>
  );
}
