CREATE TABLE "tests" (
    "id" TEXT PRIMARY KEY NOT NULL,
    "name" TEXT NOT NULL UNIQUE,
    "price" INTEGER NOT NULL
);

CREATE TABLE "tests_parameters" (
    "id" TEXT PRIMARY KEY NOT NULL,
    "test_id" TEXT NOT NULL,

    "field_type" TEXT NOT NULL CHECK ("field_type" IN ('Numeric', 'Choices')),
    "name" TEXT NOT NULL,
    "unit" TEXT NOT NULL,
    "normal" TEXT NOT NULL,
    "choices" TEXT NOT NULL,

    FOREIGN KEY ("test_id") REFERENCES "tests" ("id") ON DELETE CASCADE
);


CREATE TABLE "patients" (
    "id" TEXT PRIMARY KEY NOT NULL,
    "name" TEXT NOT NULL,
    "gender" TEXT NOT NULL CHECK ("gender" IN ('Male', 'Female')),
    "birth_date" DATETIME NOT NULL,
    "address" TEXT NOT NULL,
    "phone_number" TEXT NOT NULL,
    "marital_status" TEXT NOT NULL CHECK ("marital_status" IN ('Single', 'Married', 'NotSpecified')),
    "job" TEXT NOT NULL,
    "blood_type" TEXT NOT NULL DEFAULT 'NotSpecified',
    "is_smoker" TEXT NOT NULL CHECK ("is_smoker" IN ('Yes', 'No', 'NotSpecified')) DEFAULT 'NotSpecified',
    "is_alcoholic" TEXT NOT NULL CHECK ("is_alcoholic" IN ('Yes', 'No', 'NotSpecified')) DEFAULT 'NotSpecified',
    "is_deleted" BOOLEAN NOT NULL DEFAULT FALSE,
    "created_at" DATETIME NOT NULL
);

CREATE TABLE "visits" (
    "id" TEXT PRIMARY KEY NOT NULL,
    "patient_id" TEXT NOT NULL,
    "requested_by" TEXT NOT NULL,
    "sent_to_doctor" BOOLEAN NOT NULL DEFAULT FALSE,
    "status" TEXT NOT NULL CHECK ("status" IN ("Checking", "Done")) DEFAULT "Checking",
    "datetime" DATETIME NOT NULL,
    "price" INTEGER NOT NULL DEFAULT 0,
    "note" TEXT NOT NULL,
    "is_deleted" BOOLEAN NOT NULL DEFAULT FALSE,

    FOREIGN KEY ("patient_id") REFERENCES "patients" ("id") ON DELETE CASCADE
);

CREATE TABLE "visits_tests" (
    "id" TEXT PRIMARY KEY NOT NULL,
    "visit_id" TEXT NOT NULL,
    "test_id" TEXT NOT NULL,

    "price" INTEGER NOT NULL,

    FOREIGN KEY ("visit_id") REFERENCES "visits" ("id") ON DELETE CASCADE,
    FOREIGN KEY ("test_id") REFERENCES "tests" ("id") ON DELETE CASCADE
);

CREATE TABLE "visits_tests_parameters" (
    "id" TEXT PRIMARY KEY NOT NULL,
    "visit_test_id" TEXT NOT NULL,

    "field_type" TEXT NOT NULL CHECK ("field_type" IN ('Numeric', 'Choices')),
    "name" TEXT NOT NULL,
    "unit" TEXT NOT NULL,
    "normal" TEXT NOT NULL,
    "choices" TEXT NOT NULL,
    "value" TEXT NOT NULL,

    FOREIGN KEY ("visit_test_id") REFERENCES "visits_tests" ("id") ON DELETE CASCADE
);

CREATE TABLE "config" (
    "key" TEXT PRIMARY KEY NOT NULL,
    "value" TEXT NOT NULL
);

CREATE TABLE "print_paper_settings" (
    "id" INTEGER PRIMARY KEY NOT NULL,

    "name" TEXT NOT NULL DEFAULT '',
    "name_font_family" TEXT NOT NULL DEFAULT 'DEFAULT',
    "name_font_size" INTEGER NOT NULL DEFAULT 46,
    
    "description" TEXT NOT NULL DEFAULT '',
    "description_font_family" TEXT NOT NULL DEFAULT 'DEFAULT',
    "description_font_size" INTEGER NOT NULL DEFAULT 20,

    "address" TEXT NOT NULL DEFAULT '',
    "phone_number" TEXT NOT NULL DEFAULT '',
    "note" TEXT NOT NULL DEFAULT '',
    "show_address" BOOLEAN NOT NULL DEFAULT TRUE,
    "show_phone_number" BOOLEAN NOT NULL DEFAULT TRUE,
    "show_note" BOOLEAN NOT NULL DEFAULT FALSE,

    "mode" TEXT NOT NULL CHECK ("mode" IN ('Base', 'Designless', 'Predesigned')) DEFAULT 'Base',
    "margin" INTEGER NOT NULL DEFAULT 0,
    "template_path" TEXT NOT NULL DEFAULT ''
);

INSERT INTO "print_paper_settings" ("id") VALUES (1);
INSERT INTO "config" ("key", "value") VALUES ('locale', 'en');
