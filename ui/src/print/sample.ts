// What the results-paper previews show and its print button prints: a made-up patient and a
// visit whose results carry each mark of the printout (above its range, within it, a choice,
// below it). The identifiers only need to tell the rows apart.
import type { Patient, Range, VisitFull, VisitTestParameter } from "@/bindings";

export const samplePatient: Patient = {
  id: "sample-patient",
  name: "علي حسين كاظم",
  gender: "Male",
  birthDate: "1998-02-04",
  address: "",
  phoneNumber: "07701234567",
  maritalStatus: "NotSpecified",
  job: "",
  bloodType: "NotSpecified",
  isSmoker: "NotSpecified",
  isAlcoholic: "NotSpecified",
  isDeleted: false,
  createdAt: "",
};

export const sampleDoctorName = "د. سارة عبد الله";

export const sampleNote =
  "Here will be your note!! you can write a note for Doctor here it is easy and you can type anything to explain anything for him, this will also be sent to doctor if you send the results via Quorvantis app, please be careful with the results.";

type Parameter = VisitTestParameter<Range, string[]>;

function numeric(id: string, name: string, value: string): Parameter {
  return {
    id,
    fieldType: "Numeric",
    name,
    unit: "%",
    normal: { min: 10, max: 20 },
    choices: [],
    value,
  };
}

// The sample visit, dated `now`.
export function sampleVisit(now: Date = new Date()): VisitFull {
  return {
    id: "sample-visit",
    price: 0,
    note: sampleNote,
    datetime: now.toISOString(),
    sentToDoctor: false,
    requestedBy: "",
    requestedTests: [],
    patient: samplePatient,
    tests: [
      {
        id: "sample-test-1",
        name: "First test",
        price: 10000,
        parameters: [numeric("sample-1-1", "Parameter 1", "22")],
      },
      {
        id: "sample-test-2",
        name: "Second test",
        price: 20000,
        parameters: [
          numeric("sample-2-1", "Parameter 1", "18"),
          {
            id: "sample-2-2",
            fieldType: "Choices",
            name: "Parameter 2",
            unit: "mg",
            normal: { min: 21, max: 32 },
            choices: ["First", "Second", "Third"],
            value: "First",
          },
        ],
      },
      {
        id: "sample-test-3",
        name: "Third test",
        price: 20000,
        parameters: [numeric("sample-3-1", "Parameter 1", "8")],
      },
    ],
  };
}
