// Every text the screens show in the user's language, by key. "kr" (Kurdish) has no texts
// yet: a lookup in it shows the key.

export type DictionaryRow = { en: string; ar: string; kr: string };

export const dictionary = {
  // start-up, session, shared dialogs and notifications
  oops: { en: "Oops! something went wrong", ar: "عذراً! حدث خطأ ما", kr: "" },
  invalidToken: {
    en: "Invalid token, please login again",
    ar: "رمز الدخول غير صالح، يرجى تسجيل الدخول مرة أخرى",
    kr: "",
  },
  areYouSure: { en: "Are you sure?", ar: "هل أنت متأكد؟", kr: "" },
  areYouSureAboutThisAction: {
    en: "Are you sure you want to do this action?",
    ar: "هل أنت متأكد من أنك تريد القيام بهذا الإجراء؟",
    kr: "",
  },
  cancel: { en: "Cancel", ar: "إلغاء", kr: "" },
  confirm: { en: "Confirm", ar: "تأكيد", kr: "" },
  success: { en: "Success", ar: "نجاح", kr: "" },
  done: { en: "Done", ar: "تم", kr: "" },
  error: { en: "Error", ar: "خطأ", kr: "" },
  loadFailed: { en: "Could not load the data", ar: "تعذر تحميل البيانات", kr: "" },
  actionFailed: { en: "The action could not be completed", ar: "تعذر إتمام العملية", kr: "" },

  // login
  loginSuccess: { en: "Login Success", ar: "تم تسجيل الدخول بنجاح", kr: "" },
  loginFailed: { en: "Login failed", ar: "فشل تسجيل الدخول", kr: "" },
  loginMessage: {
    en: "Welcome back! Login to your account",
    ar: "مرحباً بعودتك! سجّل الدخول إلى حسابك",
    kr: "",
  },
  username: { en: "Username", ar: "اسم المستخدم", kr: "" },
  usernameOrPhone: { en: "Username or Phone Number", ar: "اسم المستخدم أو رقم الهاتف", kr: "" },
  password: { en: "Password", ar: "كلمة المرور", kr: "" },
  yourSecurePassword: { en: "Your secure password", ar: "كلمة المرور الآمنة الخاصة بك", kr: "" },
  login: { en: "Login", ar: "تسجيل الدخول", kr: "" },
  dontHaveAccount: { en: "Don\u2019t have an account?", ar: "ليس لديك حساب؟", kr: "" },

  // application frame
  updateTo: { en: "Update to version _0", ar: "تحديث إلى النسخة _0", kr: "" },
  logout: { en: "Logout", ar: "تسجيل الخروج", kr: "" },
  home: { en: "Home", ar: "الرئيسية", kr: "" },
  patients: { en: "Patients", ar: "المرضى", kr: "" },
  visits: { en: "Visits", ar: "الزيارات", kr: "" },
  tests: { en: "Tests", ar: "التحاليل", kr: "" },
  finance: { en: "Finance", ar: "المالية", kr: "" },
  settings: { en: "Settings", ar: "الإعدادات", kr: "" },
  help: { en: "Help", ar: "المساعدة", kr: "" },

  // home screen and open-visit palette
  openVisit: { en: "Open visit", ar: "فتح زيارة", kr: "" },
  noTestSelected: { en: "No test selected", ar: "لم يتم اختيار أي تحليل", kr: "" },
  noActiveVisit: { en: "No active visit", ar: "لا توجد زيارة نشطة", kr: "" },
  noActiveVisitDesc: {
    en: "There is no active visit, all visits have been closed",
    ar: "لا توجد زيارة نشطة، تم إغلاق جميع الزيارات",
    kr: "",
  },
  add: { en: "Add", ar: "إضافة", kr: "" },
  visitNotOpened: { en: "The visit could not be opened", ar: "تعذر فتح الزيارة", kr: "" },

  // patients
  patientDeleted: { en: "Patient deleted successfully", ar: "تم حذف المريض بنجاح", kr: "" },
  monthlyRegisteredPatients: {
    en: "Monthly registered patients",
    ar: "المرضى المسجلون شهرياً",
    kr: "",
  },
  allPatientsCount: { en: "All patients", ar: "جميع المرضى", kr: "" },
  patientRegisteredThisMonth: { en: "This month", ar: "هذا الشهر", kr: "" },
  searchPatients: { en: "Search patients", ar: "البحث عن المرضى", kr: "" },
  name: { en: "Name", ar: "الاسم", kr: "" },
  age: { en: "Age", ar: "العمر", kr: "" },
  phoneNumber: { en: "Phone number", ar: "رقم الهاتف", kr: "" },
  address: { en: "Address", ar: "العنوان", kr: "" },
  delete: { en: "Delete", ar: "حذف", kr: "" },

  // patient form
  patientSavedSuccessfully: { en: "Patient saved successfully", ar: "تم حفظ المريض بنجاح", kr: "" },
  gender: { en: "Gender", ar: "الجنس", kr: "" },
  male: { en: "Male", ar: "ذكر", kr: "" },
  female: { en: "Female", ar: "انثى", kr: "" },
  maritalStatus: { en: "Marital status", ar: "الحالة الاجتماعية", kr: "" },
  single: { en: "Single", ar: "أعزب", kr: "" },
  married: { en: "Married", ar: "متزوج", kr: "" },
  notSpecified: { en: "Not specified", ar: "غير محدد", kr: "" },
  birthDate: { en: "Birth date", ar: "تاريخ الميلاد", kr: "" },
  job: { en: "Job", ar: "المهنة", kr: "" },
  bloodType: { en: "Blood type", ar: "فصيلة الدم", kr: "" },
  isSmoker: { en: "Smoker", ar: "مدخن", kr: "" },
  yes: { en: "Yes", ar: "نعم", kr: "" },
  no: { en: "No", ar: "لا", kr: "" },
  isAlcoholic: { en: "Alcoholic", ar: "يتناول الكحول", kr: "" },
  save: { en: "Save", ar: "حفظ", kr: "" },

  // patient page
  patientInfo: { en: "Patient info", ar: "معلومات المريض", kr: "" },
  value: { en: "Value", ar: "القيمة", kr: "" },
  unit: { en: "Unit", ar: "الوحدة", kr: "" },
  print: { en: "Print", ar: "طباعة", kr: "" },

  // visits page
  lastWeekVisits: { en: "Last week visits", ar: "زيارات الأسبوع الماضي", kr: "" },
  price: { en: "Price", ar: "السعر", kr: "" },

  // visit screen
  min: { en: "Min", ar: "الحد الأدنى", kr: "" },
  max: { en: "Max", ar: "الحد الأعلى", kr: "" },
  visitClosed: { en: "Visit closed successfully", ar: "تم إغلاق الزيارة بنجاح", kr: "" },
  noTestSelectedDesc: {
    en: "You can select tests for this visit by clicking the + icon on the upper right corner",
    ar: "يمكنك اختيار التحاليل لهذه الزيارة بالنقر على أيقونة + في الزاوية العلوية اليمنى",
    kr: "",
  },
  note: { en: "Note", ar: "ملاحظة", kr: "" },

  // sending results to the doctor
  sendToDoctor: { en: "Sned to doctor", ar: "إرسال إلى الطبيب", kr: "" },
  sendToDoctorSucceed: {
    en: "Test papers sent to doctor successfully",
    ar: "تم إرسال أوراق التحاليل إلى الطبيب بنجاح",
    kr: "",
  },
  sendToDoctorFailed: {
    en: "Failed to send tests to doctor",
    ar: "فشل إرسال التحاليل إلى الطبيب",
    kr: "",
  },
  resultsFileTooLarge: {
    en: "The file is too large to send (at most _0 MB)",
    ar: "الملف أكبر من أن يُرسل (الحد الأقصى _0 ميغابايت)",
    kr: "",
  },

  // tests
  noParameterSpeceified: { en: "No parameter speceified", ar: "لم يتم تحديد أي معامل", kr: "" },
  testSavedSuccessfully: { en: "Test saved successfully", ar: "تم حفظ التحليل بنجاح", kr: "" },
  testDeletedSuccessfully: { en: "Test deleted successfully", ar: "تم حذف التحليل بنجاح", kr: "" },
  mostCommonTests: { en: "Most common tests", ar: "التحاليل الأكثر شيوعاً", kr: "" },
  statWillAppearWhenYouHaveData: {
    en: "Statistics will appear once you have data about it",
    ar: "ستظهر الإحصائيات عندما تتوفر لديك بيانات عنها",
    kr: "",
  },
  usedTests: { en: "Used tests", ar: "التحاليل المستخدمة", kr: "" },
  searchTests: { en: "Search tests", ar: "البحث عن التحاليل", kr: "" },
  parameters: { en: "Parameters", ar: "المعاملات", kr: "" },
  testNameTaken: {
    en: "Another test has this name already; the test was not saved",
    ar: "يوجد تحليل آخر بهذا الاسم؛ لم يتم حفظ التحليل",
    kr: "",
  },
  testNotSaved: {
    en: "The test was not saved: check the price and the ranges",
    ar: "لم يتم حفظ التحليل: تحقق من السعر والمديات",
    kr: "",
  },
  deleteTestWarning: {
    en: "The test is deleted together with its results in past visits.",
    ar: "سيتم حذف التحليل مع نتائجه في الزيارات السابقة.",
    kr: "",
  },

  // finance
  noData: { en: "No data", ar: "لا توجد بيانات", kr: "" },
  yearly: { en: "yearly", ar: "سنوي", kr: "" },
  monthly: { en: "monthly", ar: "شهري", kr: "" },
  weekly: { en: "weekly", ar: "أسبوعي", kr: "" },
  comparedToLast: { en: "compared to last _0", ar: "مقارنةً باخر _0", kr: "" },
  years: { en: "Years", ar: "السنوات", kr: "" },
  months: { en: "Months", ar: "الأشهر", kr: "" },
  weeks: { en: "Weeks", ar: "الأسابيع", kr: "" },
  income: { en: "Income", ar: "الدخل", kr: "" },
  newPatients: { en: "New patients", ar: "المرضى الجدد", kr: "" },
  allVisits: { en: "All vists", ar: "جميع الزيارات", kr: "" },
  year: { en: "year", ar: "سنة", kr: "" },
  month: { en: "month", ar: "شهر", kr: "" },
  week: { en: "week", ar: "اسبوع", kr: "" },

  // settings
  doctorAdded: { en: "Doctor added successfully", ar: "تمت إضافة الطبيب بنجاح", kr: "" },
  doctorDeleted: { en: "Doctor deleted successfully", ar: "تم حذف الطبيب بنجاح", kr: "" },
  doctorNameDesc: { en: "Write the name of the doctor", ar: "اكتب اسم الطبيب", kr: "" },
  doctorNameTaken: {
    en: "A doctor with this name already exists",
    ar: "يوجد طبيب بهذا الاسم من قبل",
    kr: "",
  },
  language: { en: "Language", ar: "اللغة", kr: "" },
  languageFieldDesc: { en: "Choose your prefered language", ar: "اختر لغتك المفضلة", kr: "" },
  english: { en: "English", ar: "English", kr: "" },
  arabic: { en: "عربي", ar: "عربي", kr: "" },
  kurdish: { en: "کوردی", ar: "کوردی", kr: "" },
  printPaperSettingsUpdated: {
    en: "Successfully update print paper settings",
    ar: "تم تحديث إعدادات ورقة الطباعة بنجاح",
    kr: "",
  },
  customizePrintPaper: { en: "Customize praint paper", ar: "تخصيص ورقة الطباعة", kr: "" },
  base: { en: "Base", ar: "أساسي", kr: "" },
  predesigned: { en: "Predesigned", ar: "مصمم مسبقاً", kr: "" },
  designless: { en: "Designless", ar: "بدون تصميم", kr: "" },
  description: { en: "Description", ar: "الوصف", kr: "" },
  footer: { en: "Footer", ar: "التذييل", kr: "" },
  margin: { en: "Margin", ar: "الهامش", kr: "" },
  upload: { en: "Upload", ar: "رفع", kr: "" },
  edit: { en: "Edit", ar: "تعديل", kr: "" },
  general: { en: "General", ar: "عام", kr: "" },
  account: { en: "Account", ar: "الحساب", kr: "" },
  resultsPaper: { en: "Results paper", ar: "ورقة النتائج", kr: "" },
  doctors: { en: "Doctors", ar: "الأطباء", kr: "" },
  dataAndBackup: { en: "Data and backup", ar: "البيانات والنسخ الاحتياطي", kr: "" },
  brandColor: { en: "Brand colour", ar: "لون العلامة", kr: "" },
  font: { en: "Font", ar: "الخط", kr: "" },
  fontSize: { en: "Font size", ar: "حجم الخط", kr: "" },
  defaultFont: { en: "Default", ar: "الافتراضي", kr: "" },
  showOnPaper: { en: "Show on the paper: _0", ar: "إظهار في الورقة: _0", kr: "" },
  image: { en: "Image", ar: "صورة", kr: "" },

  // failures: a visit address that names no visit, a test save that could not be checked
  visitNotFound: { en: "Visit not found", ar: "لم يتم العثور على الزيارة", kr: "" },
  visitNotFoundDesc: {
    en: "There is no visit at this address, or it could not be read",
    ar: "لا توجد زيارة بهذا العنوان، أو تعذرت قراءتها",
    kr: "",
  },
  testSaveUnconfirmed: {
    en: "The test was sent, but whether it was saved could not be checked: press Save again",
    ar: "تم إرسال التحليل، لكن تعذر التحقق من حفظه: اضغط حفظ مرة أخرى",
    kr: "",
  },

  // printing
  normal: { en: "Normal", ar: "الطبيعي", kr: "" },
  printoutStillOpen: {
    en: "A printout is still open: finish or cancel it first",
    ar: "لا تزال طباعة مفتوحة: أكملها أو ألغها أولاً",
    kr: "",
  },

  // help
  weAreHereToHelpYou: { en: "We're here to help you", ar: "نحن هنا لمساعدتك", kr: "" },
  quorvantisOruDemoVideos: {
    en: "Quorvantis Oru demos",
    ar: "عروض Quorvantis Oru التوضيحية",
    kr: "",
  },
  faq: { en: "Frequently asked questions", ar: "الأسئلة الشائعة", kr: "" },
  isQuorvantisOruFreeQuestion: {
    en: "Is Quorvantis oru free?",
    ar: "هل Quorvantis oru مجاني؟",
    kr: "",
  },
  isQuorvantisOruFreeAnswer: {
    en: "Yes, Quorvantis oru is free.",
    ar: "نعم، Quorvantis oru مجاني.",
    kr: "",
  },

  // shared formats
  day: { en: "day", ar: "يوم", kr: "" },
  divorced: { en: "Divorced", ar: "مطلق", kr: "" },
  widowed: { en: "Widowed", ar: "أرمل", kr: "" },

  // a screen that failed while drawn
  screenFailed: {
    en: "This screen could not be shown. Go back to the home screen and try again.",
    ar: "تعذر عرض هذه الشاشة. عد إلى الشاشة الرئيسية وحاول مرة أخرى.",
    kr: "",
  },
} as const satisfies Record<string, DictionaryRow>;

export type DictionaryKey = keyof typeof dictionary;
