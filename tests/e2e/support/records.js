// The fields of a stored patient that a test seeding one rarely cares about, left empty or not
// specified: spread them into the record beside its id, name, gender and birth date.
export const unspecifiedPatientFields = {
  address: '',
  phoneNumber: '',
  maritalStatus: 'NotSpecified',
  job: '',
  bloodType: '',
  isSmoker: 'NotSpecified',
  isAlcoholic: 'NotSpecified',
};
