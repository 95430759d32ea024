import { Button, FocusTrap, Group, NumberInput, Select, Stack, TextInput } from "@mantine/core";
import { DatePickerInput } from "@mantine/dates";
import {
  IconBuilding,
  IconCalendar,
  IconCheck,
  IconMapPin,
  IconPhone,
  IconUser,
} from "@tabler/icons-react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import dayjs from "dayjs";
import { type FormEvent, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { commands } from "@/api/commands";
import { openVisit } from "@/api/openVisit";
import { patientQuery, patientsListQuery } from "@/api/queries";
import { useNotify } from "@/components/notify";
import { useI18n, useTranslator } from "@/i18n/I18nProvider";

import { ageFromBirthDate, birthDateFromAge, birthDateToSend, initialBirthDate } from "./birthDate";
import {
  bloodTypeChoices,
  genderChoices,
  maritalStatusChoices,
  patientData,
  type PatientValues,
  validatePatient,
  yesNoChoices,
} from "./patientValues";

export type PatientFormProps = {
  values: PatientValues;
  // The stored birth date of an edited patient; empty for a new one.
  storedBirthDate: string;
  // The edited patient's id; null for a new patient.
  patientId: string | null;
  // Reached from the open-visit palette: a visit is opened for the saved patient.
  fromHome: boolean;
};

// The form of one patient, new or stored. It takes its values once, when it is first drawn.
export function PatientForm({
  values: initialValues,
  storedBirthDate,
  patientId,
  fromHome,
}: PatientFormProps) {
  const translate = useTranslator();
  const { locale } = useI18n();
  const notify = useNotify();
  const navigate = useNavigate();
  const queryClient = useQueryClient();

  const [values, setValues] = useState(initialValues);
  const [nameError, setNameError] = useState<string | undefined>();
  const [birthDate, setBirthDate] = useState(() => initialBirthDate(storedBirthDate));
  const [age, setAge] = useState<number | string>(() => ageFromBirthDate(birthDate));
  // A new patient stored by an earlier press whose visit could not be opened: saving again
  // updates that patient instead of registering a copy.
  const savedId = useRef<string | null>(patientId);

  const set = <K extends keyof PatientValues>(key: K, value: PatientValues[K]) =>
    setValues((v) => ({ ...v, [key]: value }));

  const save = useMutation({
    mutationFn: async (toSave: PatientValues) => {
      const known = savedId.current;
      const id = known ?? crypto.randomUUID();
      const data = patientData(toSave, id, birthDateToSend(birthDate));
      if (known) await commands.patientsUpdate(data);
      else await commands.patientsCreate(data);
      savedId.current = id;
      // An edit form opened later reads this patient afresh instead of showing the old copy.
      queryClient.removeQueries({ queryKey: patientQuery(id).queryKey });
      await queryClient.invalidateQueries({ queryKey: patientsListQuery.all });
      if (!fromHome) return "/patients";
      try {
        return `/visits/${await openVisit(id)}`;
      } catch {
        // The patient is stored whether the visit's creation was refused or stored nothing:
        // the save is done, and the form stays so that a second press opens the visit.
        return null;
      }
    },
    onSuccess: (to) => {
      if (to !== null) void navigate(to);
      notify.success(translate("patientSavedSuccessfully"));
      if (to === null) notify.error(translate("visitNotOpened"));
    },
  });

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (save.isPending) return;
    const errors = validatePatient(values, locale);
    setNameError(errors.name);
    if (errors.name !== undefined) return;
    save.mutate(values);
  };

  const changeAge = (value: number | string) => {
    setAge(value);
    if (typeof value === "number" && Number.isFinite(value)) setBirthDate(birthDateFromAge(value));
  };

  const pickBirthDate = (day: string | null) => {
    if (!day) return;
    setBirthDate(day);
    setAge(ageFromBirthDate(day));
  };

  const choices = (codes: readonly string[], label: (code: string) => string) =>
    codes.map((code) => ({ value: code, label: label(code) }));
  const yesNo = choices(yesNoChoices, (code) =>
    translate(code === "Yes" ? "yes" : code === "No" ? "no" : "notSpecified"),
  );

  return (
    <form onSubmit={submit} noValidate>
      <FocusTrap active>
        <Stack>
          <TextInput
            data-autofocus
            name="name"
            label={translate("name")}
            leftSection={<IconUser size={18} />}
            value={values.name}
            error={nameError}
            onChange={(event) => {
              set("name", event.currentTarget.value);
              setNameError(undefined);
            }}
          />
          <Group wrap="nowrap" grow>
            <Select
              name="gender"
              label={translate("gender")}
              data={choices(genderChoices, (code) =>
                translate(code === "Male" ? "male" : "female"),
              )}
              value={values.gender}
              onChange={(value) => value && set("gender", value)}
            />
            <Select
              name="maritalStatus"
              label={translate("maritalStatus")}
              data={choices(maritalStatusChoices, (code) =>
                translate(
                  code === "Single" ? "single" : code === "Married" ? "married" : "notSpecified",
                ),
              )}
              value={values.maritalStatus}
              onChange={(value) => value && set("maritalStatus", value)}
            />
          </Group>
          <Group wrap="nowrap" align="flex-start">
            <NumberInput
              name="age"
              w={100}
              hideControls
              withAsterisk
              allowDecimal={false}
              label={translate("age")}
              value={age}
              onChange={changeAge}
            />
            <DatePickerInput
              className="fg-1"
              withAsterisk
              label={translate("birthDate")}
              leftSection={<IconCalendar size={18} />}
              valueFormat="MMMM D, YYYY"
              defaultLevel="decade"
              maxDate={dayjs().format("YYYY-MM-DD")}
              value={birthDate}
              onChange={pickBirthDate}
              data-field="birthDate"
            />
          </Group>
          <TextInput
            name="address"
            label={translate("address")}
            leftSection={<IconMapPin size={18} />}
            value={values.address}
            onChange={(event) => set("address", event.currentTarget.value)}
          />
          <TextInput
            name="phoneNumber"
            label={translate("phoneNumber")}
            leftSection={<IconPhone size={18} />}
            value={values.phoneNumber}
            onChange={(event) => set("phoneNumber", event.currentTarget.value)}
          />
          <TextInput
            name="job"
            label={translate("job")}
            leftSection={<IconBuilding size={18} />}
            value={values.job}
            onChange={(event) => set("job", event.currentTarget.value)}
          />
          <Group wrap="nowrap" grow>
            <Select
              name="bloodType"
              label={translate("bloodType")}
              data={choices(bloodTypeChoices, (code) =>
                code === "NotSpecified" ? translate("notSpecified") : code,
              )}
              value={values.bloodType}
              onChange={(value) => value && set("bloodType", value)}
            />
            <Select
              name="isSmoker"
              label={translate("isSmoker")}
              data={yesNo}
              value={values.isSmoker}
              onChange={(value) => value && set("isSmoker", value)}
            />
            <Select
              name="isAlcoholic"
              label={translate("isAlcoholic")}
              data={yesNo}
              value={values.isAlcoholic}
              onChange={(value) => value && set("isAlcoholic", value)}
            />
          </Group>
          <Button
            type="submit"
            leftSection={<IconCheck size={18} />}
            loading={save.isPending}
            disabled={save.isPending}
          >
            {translate("save")}
          </Button>
        </Stack>
      </FocusTrap>
    </form>
  );
}
