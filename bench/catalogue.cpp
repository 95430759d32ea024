/*
 * Builds, once per process, the test catalogue the benchmarks seed, and turns it into the JSON a
 * seeding call takes. Named tests get their parameters from the panel table when their name is a
 * panel key, or else one generated parameter; 100 numbered placeholders are generated between the
 * two runs of named tests. All random draws come from one fixed-seed generator in a fixed order,
 * so reordering any step changes every later draw. catalogue() keeps the result in a
 * function-local static; seed_arguments_json() reads it and gives every test and parameter a fresh
 * id on each call.
 */
#include "catalogue.hpp"

#include <array>
#include <map>
#include <random>
#include <string_view>

#include "random.hpp"
#include "utils/json.hpp"

namespace oru::bench {

namespace {

// The named tests in catalogue order: positions 1 to 142, then 243 to 332. Positions 143 to
// 242 are the placeholders "Test 1" to "Test 100".
constexpr std::array<std::string_view, 232> kNamedTests = {
    "Complete Serum Count (CBC)",
    "Serum Glucose",
    "Lipid Profile",
    "Thyroid Function Panel",
    "Liver Function",
    "Kidney Function",
    "Electrolyte Panel",
    "C-reactive Protein (CRP)",
    "Prothrombin Time (PT)",
    "Urine Analysis",
    "HbA1c (Glycated Hemoglobin)",
    "Vitamin D",
    "EKG (Electrocardiogram)",
    "PSA (Prostate-Specific Antigen)",
    "Spirometry (Lung Function)",
    "Bone Density (DXA)",
    "Serum Iron",
    "Thyroid Antibodies",
    "Serum Ammonia",
    "Pregnancy (Beta hCG)",
    "GFR (Glomerular Filtration Rate)",
    "Anti-Nuclear Antibodies (ANA)",
    "CRP (C-Reactive Protein) High Sensitivity",
    "Lung Function (Pulmonary Function)",
    "Vitamin B12",
    "Antibody Titer",
    "TSH Receptor Antibodies (TRAb)",
    "Coagulation Panel",
    "Glycogen Phosphorylase Isoenzyme BB (GPBB)",
    "Alpha-Fetoprotein (AFP)",
    "Myoglobin",
    "Carboxyhemoglobin (COHb)",
    "Serum Uric Acid",
    "T3 Uptake (T3U)",
    "Amniotic Fluid Analysis",
    "Serum Cortisol",
    "Cystatin C",
    "Vitamin K",
    "Prolactin",
    "Troponin",
    "Lactate Dehydrogenase (LDH)",
    "B-type Natriuretic Peptide (BNP)",
    "Adrenocorticotropic Hormone (ACTH)",
    "Neutrophil-to-Lymphocyte Ratio (NLR)",
    "Serum Magnesium Level",
    "Serum Zinc",
    "Lipase",
    "Carcinoembryonic Antigen (CEA)",
    "Protein Electrophoresis",
    "Rheumatoid Factor (RF)",
    "Serum Cholinesterase",
    "Tumor Markers Panel",
    "Antithrombin III",
    "Serum IgE",
    "Red Serum Cell Distribution Width (RDW)",
    "D-Dimer",
    "Carotid Ultrasound",
    "Folate",
    "Thrombin Time (TT)",
    "Anti-CCP Antibodies",
    "Fibrinogen",
    "Alpha-1 Antitrypsin",
    "Comprehensive Metabolic Panel (CMP)",
    "Brucella Antibodies",
    "Copper",
    "Serum Amylase",
    "CD4 T-Cell Count",
    "Synovial Fluid Analysis",
    "Beta-hCG Pregnancy",
    "Anti-DsDNA Antibodies",
    "Creatine Kinase (CK)",
    "Luteinizing Hormone (LH)",
    "Homovanillic Acid (HVA)",
    "Procalcitonin",
    "Parietal Cell Antibodies",
    "Inhibin B",
    "Anti-Mullerian Hormone (AMH)",
    "Erythropoietin (EPO)",
    "Adiponectin",
    "Red Serum Cell Count (RBC)",
    "Vitamin A",
    "Fasting Serum Sugar (FBS)",
    "Dopamine",
    "White Serum Cell Count (WBC)",
    "Serum Testosterone",
    "Basophils Count",
    "Von Willebrand Factor (vWF) Antigen",
    "Estradiol",
    "Reticulocyte Count",
    "C-Reactive Protein (CRP)",
    "Urine Microalbumin",
    "Platelet Count",
    "Nuchal Translucency",
    "Free T4",
    "Parathyroid Hormone (PTH)",
    "Triglycerides",
    "Dihydrotestosterone (DHT)",
    "Sodium",
    "Glycosylated Hemoglobin (HbA1c)",
    "Hemoglobin A1c (HbA1c)",
    "Thyroid Stimulating Hormone (TSH)",
    "Cervical Length Measurement",
    "Ammonia",
    "Lipoprotein(a)",
    "Aspartate Aminotransferase (AST)",
    "Free T3",
    "Carcinoid Tumor Markers",
    "Total Bilirubin",
    "Fasting Insulin",
    "Basal Metabolic Rate (BMR)",
    "Phosphorus",
    "C4 Complement",
    "Serum Immunoglobulin M (IgM)",
    "Estimated Glomerular Filtration Rate (eGFR)",
    "Ferritin",
    "Red Serum Cell (RBC) Distribution Width (RDW)",
    "Beta-hCG Quantitative",
    "Echocardiogram",
    "Helicobacter pylori IgG Antibody",
    "Gamma-Glutamyl Transferase (GGT)",
    "Carbohydrate Antigen 19-9 (CA 19-9)",
    "Thyroid Peroxidase Antibodies (TPOAb)",
    "Calcitonin",
    "Neuron-Specific Enolase (NSE)",
    "Glycated Albumin",
    "Erythrocyte Sedimentation Rate (ESR)",
    "Matrix Metalloproteinase-9 (MMP-9)",
    "Amyloid Precursor Protein (APP)",
    "N-terminal pro B-type Natriuretic Peptide (NT-proBNP)",
    "Homocysteine",
    "C-Reactive Protein High Sensitivity (hs-CRP)",
    "Urine Sodium",
    "Creatinine Clearance",
    "Phenylalanine",
    "Prostate-Specific Antigen (PSA)",
    "Red Cell Distribution Width (RDW-CV)",
    "Serum Sodium",
    "Serum Potassium",
    "Serum Calcium",
    "Serum Phosphate",
    "Lipid Panel",
    "Complete Blood Count (CBC)",
    "Serum Bicarbonate",
    "Serum Chloride",
    "Serum Albumin",
    "Serum Globulin",
    "Alkaline Phosphatase (ALP)",
    "Serum Lactate",
    "Serum Urea",
    "Serum Osmolality",
    "Urine Creatinine",
    "Urine Protein",
    "Urine Glucose",
    "Urine Ketones",
    "Urine Bilirubin",
    "Urine Urobilinogen",
    "Urine Nitrite",
    "Urine Leukocyte Esterase",
    "Urine Blood",
    "Serum Ferritin",
    "Serum Vitamin B12",
    "Serum Folate",
    "Serum Vitamin D",
    "Total Iron Binding Capacity (TIBC)",
    "Transferrin Saturation",
    "Serum Bilirubin",
    "Serum Cholesterol",
    "Serum Triglycerides",
    "HDL Cholesterol",
    "LDL Cholesterol",
    "VLDL Cholesterol",
    "Apolipoprotein A1",
    "Apolipoprotein B",
    "INR (International Normalized Ratio)",
    "Free T4 (Thyroxine)",
    "Free T3 (Triiodothyronine)",
    "Anti-Thyroid Peroxidase Antibodies (TPOAb)",
    "Anti-Thyroglobulin Antibodies (TgAb)",
    "Thyroid-Stimulating Immunoglobulin (TSI)",
    "Fasting Blood Sugar (FBS)",
    "Postprandial Blood Sugar (PPBS)",
    "Serum Insulin",
    "Serum C-Peptide",
    "Serum ACTH (Adrenocorticotropic Hormone)",
    "Serum Prolactin",
    "Serum Estradiol",
    "Serum LH (Luteinizing Hormone)",
    "Serum FSH (Follicle Stimulating Hormone)",
    "Serum DHEA-S (Dehydroepiandrosterone Sulfate)",
    "Serum Aldosterone",
    "Serum SHBG (Sex Hormone Binding Globulin)",
    "Serum PTH (Parathyroid Hormone)",
    "Serum Calcitonin",
    "Serum Beta-hCG",
    "Serum AFP (Alpha-Fetoprotein)",
    "Serum CA 125",
    "Serum CA 15-3",
    "Serum CA 19-9",
    "Serum CEA (Carcinoembryonic Antigen)",
    "Serum PSA (Prostate-Specific Antigen)",
    "Serum Chromogranin A",
    "Serum Neuron-Specific Enolase (NSE)",
    "Serum Amyloid Precursor Protein (APP)",
    "Serum Homocysteine",
    "Serum Copper",
    "Serum Selenium",
    "Serum Phosphorus",
    "Serum Creatinine",
    "Blood Urea Nitrogen (BUN)",
    "Anion Gap",
    "Serum Lipase",
    "Liver Enzymes (AST, ALT)",
    "Amylase, Serum",
    "Lactate Dehydrogenase (LDH), Serum",
    "Alkaline Phosphatase (ALP), Serum",
    "Aspartate Aminotransferase (AST), Serum",
    "Alanine Aminotransferase (ALT), Serum",
    "Total Protein, Serum",
    "Albumin, Serum",
    "Bilirubin, Total, Serum",
    "Bilirubin, Direct, Serum",
    "Gamma-Glutamyltransferase (GGT), Serum",
    "Cholinesterase, Serum",
    "Ammonia, Plasma",
    "Uric Acid, Serum",
    "Creatinine, Serum",
    "Blood Urea Nitrogen (BUN), Serum",
    "Glucose, Fasting, Serum",
    "Glucose, Random, Serum",
    "Calcium, Serum",
    "Phosphorus, Serum",
    "Magnesium, Serum",
};

// Split point of kNamedTests: entries 0 to 141 are emitted before the placeholders and 142 to 231
// after them, so build yields 142 + 100 + 90 = 332 tests.
constexpr std::size_t kNamedBeforePlaceholders = 142;
// Has to match the total laid out by placeholder_counts (26+17+14+20+23 = 100), because build
// reads counts[i] for every i below this.
constexpr std::size_t kPlaceholders = 100;

// One fixed parameter of a panel as written in the table below; build copies it into a
// CatalogueParameter with {min, max} as the normal range.
struct Known {
    std::string_view name;
    std::string_view unit;
    double min;
    double max;
};

// The panels with more than one parameter, in their order.
const std::map<std::string_view, std::vector<Known>>& panels() {
    // Built on the first call and kept for the process. Keys are string_views over literals, and
    // lookups compare contents, so a test name must match a key character for character to get
    // that panel.
    static const std::map<std::string_view, std::vector<Known>> table = {
        {"Complete Serum Count (CBC)",
         {{"Red Blood Cell Count (RBC)", "cells/mcL", 4.5, 5.5},
          {"Hemoglobin (Hb)", "g/dL", 13.8, 17.2},
          {"Hematocrit (Hct)", "%", 38.3, 48.6},
          {"Mean Corpuscular Volume (MCV)", "fL", 80, 100},
          {"Mean Corpuscular Hemoglobin (MCH)", "pg", 27, 33},
          {"Mean Corpuscular Hemoglobin Concentration (MCHC)", "g/dL", 32, 36},
          {"Red Cell Distribution Width (RDW)", "%", 11.5, 14.5},
          {"Platelet Count", "cells/mcL", 150000, 450000},
          {"White Blood Cell Count (WBC)", "cells/mcL", 4500, 11000},
          {"Neutrophils", "%", 40, 60},
          {"Lymphocytes", "%", 20, 40},
          {"Monocytes", "%", 2, 8},
          {"Eosinophils", "%", 1, 4},
          {"Basophils", "%", 0.5, 1}}},
        {"Serum Glucose",
         {{"Fasting Glucose", "mg/dL", 70, 100}, {"Random Glucose", "mg/dL", 70, 140}}},
        {"Lipid Profile",
         {{"Total Cholesterol", "mg/dL", 0, 200},
          {"HDL Cholesterol", "mg/dL", 40, 60},
          {"LDL Cholesterol", "mg/dL", 0, 100}}},
        {"Thyroid Function Panel",
         {{"TSH", "mIU/L", 0.4, 4},
          {"Free T4", "ng/dL", 0.8, 1.8},
          {"Free T3", "pg/mL", 2.3, 4.2}}},
        {"Liver Function",
         {{"ALT", "U/L", 7, 56}, {"AST", "U/L", 10, 40}, {"ALP", "U/L", 44, 147}}},
        {"Kidney Function",
         {{"Urea", "mg/dL", 7, 20},
          {"Creatinine", "mg/dL", 0.6, 1.2},
          {"Uric Acid", "mg/dL", 3.5, 7.2}}},
        {"Electrolyte Panel",
         {{"Sodium", "mmol/L", 135, 145},
          {"Potassium", "mmol/L", 3.5, 5.1},
          {"Chloride", "mmol/L", 98, 107}}},
        {"Prothrombin Time (PT)",
         {{"Prothrombin Time", "seconds", 11, 13},
          {"INR (International Normalized Ratio)", "ratio", 0.8, 1.2}}},
        {"Urine Analysis",
         {{"Specific Gravity", "", 1.005, 1.03}, {"pH", "", 4.6, 8}, {"Protein", "mg/dL", 0, 8}}},
        {"Spirometry (Lung Function)", {{"FEV1", "L", 3, 5}, {"FVC", "L", 4, 6}}},
        {"Serum Iron", {{"Iron", "mcg/dL", 60, 170}, {"TIBC", "mcg/dL", 240, 450}}},
        {"Thyroid Antibodies", {{"TPOAb", "IU/mL", 0, 35}, {"TgAb", "IU/mL", 0, 40}}},
        {"Coagulation Panel", {{"PT", "seconds", 11, 13.5}, {"aPTT", "seconds", 25, 35}}},
        {"Protein Electrophoresis",
         {{"Albumin", "g/dL", 3.5, 5},
          {"Alpha-1 Globulin", "g/dL", 0.1, 0.3},
          {"Gamma Globulin", "g/dL", 0.7, 1.6}}},
        {"Tumor Markers Panel",
         {{"CEA", "ng/mL", 0, 3}, {"CA 125", "U/mL", 0, 35}, {"AFP", "ng/mL", 0, 10}}},
        {"Carotid Ultrasound",
         {{"Intima-Media Thickness", "mm", 0.5, 0.9}, {"Peak Systolic Velocity", "cm/s", 50, 125}}},
        {"Comprehensive Metabolic Panel (CMP)",
         {{"Glucose", "mg/dL", 70, 100}, {"Calcium", "mg/dL", 8.5, 10.5}}},
        {"Synovial Fluid Analysis",
         {{"White Cells", "cells/μL", 0, 200}, {"Appearance", "", 0, 1}}},
        {"Carcinoid Tumor Markers",
         {{"Chromogranin A", "ng/mL", 0, 93}, {"5-HIAA", "mg/24h", 2, 9}}},
        {"Echocardiogram",
         {{"Ejection Fraction", "%", 55, 70}, {"Left Ventricular Mass", "g", 88, 224}}},
        {"Lipid Panel",
         {{"Total Cholesterol", "mg/dL", 0, 200},
          {"HDL Cholesterol", "mg/dL", 40, 60},
          {"LDL Cholesterol", "mg/dL", 0, 100},
          {"Triglycerides", "mg/dL", 0, 150}}},
        {"Complete Blood Count (CBC)",
         {{"Red Blood Cells (RBC)", "million/uL", 4.5, 5.9},
          {"White Blood Cells (WBC)", "thousand/uL", 4, 11},
          {"Hemoglobin", "g/dL", 13.5, 17.5},
          {"Hematocrit", "%", 38, 50},
          {"Platelets", "thousand/uL", 150, 450}}},
        {"Liver Enzymes (AST, ALT)",
         {{"AST (Aspartate Aminotransferase)", "U/L", 10, 40},
          {"ALT (Alanine Aminotransferase)", "U/L", 7, 56}}},
    };
    return table;
}

// Parameters read as a choice in this laboratory (qualitative results).
const std::map<std::string_view, std::vector<std::string>>& choice_parameters() {
    // Keyed by parameter name, not test name: single-parameter tests match because their one
    // parameter is named after the test, and "Appearance" matches inside the synovial fluid panel.
    static const std::map<std::string_view, std::vector<std::string>> table = {
        {"Urine Glucose", {"Negative", "Trace", "+", "++", "+++"}},
        {"Urine Ketones", {"Negative", "Trace", "+", "++", "+++"}},
        {"Urine Bilirubin", {"Negative", "+", "++", "+++"}},
        {"Urine Urobilinogen", {"Normal", "Increased"}},
        {"Urine Nitrite", {"Negative", "Positive"}},
        {"Urine Leukocyte Esterase", {"Negative", "Trace", "+", "++"}},
        {"Urine Blood", {"Negative", "Trace", "+", "++", "+++"}},
        {"Pregnancy (Beta hCG)", {"Negative", "Positive"}},
        {"Beta-hCG Pregnancy", {"Negative", "Positive"}},
        {"Brucella Antibodies", {"Negative", "1:80", "1:160", "1:320"}},
        {"Helicobacter pylori IgG Antibody", {"Negative", "Positive"}},
        {"Appearance", {"Clear", "Cloudy", "Turbid", "Bloody"}},
    };
    return table;
}

// The units of the generated parameters, most frequent first, with their weights.
constexpr std::array<std::pair<std::string_view, int>, 12> kUnits = {{
    {"mg/dL", 116},
    {"U/L", 88},
    {"g/dL", 78},
    {"mmol/L", 61},
    {"cells/mcL", 52},
    {"ng/mL", 31},
    {"%", 25},
    {"pg/mL", 16},
    {"IU/mL", 9},
    {"U/mL", 9},
    {"mIU/mL", 8},
    {"µg/dL", 4},
}};

// Picks a unit with probability proportional to its weight. The weights sum to 497; a draw of 250
// passes mg/dL (250-116 = 134) and U/L (134-88 = 46), then 46 < 78 returns g/dL.
std::string_view weighted_unit(Random& random) {
    int total = 0;
    for (const auto& u : kUnits) total += u.second;
    // The total is recomputed on each call rather than stored, so editing kUnits needs no other
    // change.
    auto at = static_cast<int>(random.below(static_cast<std::uint64_t>(total)));
    for (const auto& u : kUnits) {
        if (at < u.second) return u.first;
        at -= u.second;
    }
    // Reached only if the draw runs past every weight; it returns the most frequent unit.
    return kUnits.front().first;
}

// Bounds with many decimal places, 0 <= min < max <= 100, as the placeholders carry.
Range placeholder_range(Random& random) {
    // Two independent draws scaled to 0-100; sorting them gives min and max without biasing either
    // toward an end.
    double a = random.unit() * 100.0;
    double b = random.unit() * 100.0;
    if (a > b) std::swap(a, b);
    // Equal draws would give an empty range, so max is pushed one above min.
    if (a == b) b = a + 1.0;
    return {a, b};
}

// Placeholders with 1, 2, 3, 4 and 5 parameters: 26, 17, 14, 20 and 23 of them.
std::vector<int> placeholder_counts(Random& random) {
    // Lays out the 100 counts in blocks (26 ones, then 17 twos, and so on), then shuffles them, so
    // the placeholder sizes are mixed but their totals stay exact: 297 parameters in all.
    std::vector<int> counts;
    const std::array<std::pair<int, int>, 5> shape = {
        {{1, 26}, {2, 17}, {3, 14}, {4, 20}, {5, 23}}};
    for (const auto& [k, n] : shape) counts.insert(counts.end(), static_cast<std::size_t>(n), k);
    // Fisher-Yates shuffle: position i-1 swaps with a uniformly drawn position in 0..i-1, walking
    // down from the end to index 1.
    for (std::size_t i = counts.size(); i > 1; --i)
        std::swap(counts[i - 1], counts[random.below(i)]);
    return counts;
}

// 1,500 to 11,000: a year of this laboratory's takings stays within the finance figures'
// 32-bit range (about 1.5 billion).
std::int32_t price_of(Random& random, std::size_t parameters) {
    // The base is 1 to 4 plus half the parameter count, rounded down. One parameter gives 1500 to
    // 4500; five give base 3 to 6, so 3500 to 6500. Every price ends in 500.
    const auto base = 1 + random.below(4) + static_cast<std::uint64_t>(parameters) / 2;
    return static_cast<std::int32_t>(base * 1000 + 500);
}

// Builds a catalogue parameter and attaches the qualitative choices when its name is in
// choice_parameters(); any other name keeps an empty choice list.
CatalogueParameter parameter(std::string name, std::string unit, Range normal) {
    CatalogueParameter p{std::move(name), std::move(unit), normal, {}};
    if (auto c = choice_parameters().find(p.name); c != choice_parameters().end()) {
        p.choices = c->second;
    }
    return p;
}

// Produces the whole catalogue in order. The draw sequence is placeholder counts first, then the
// named tests in order, each placeholder in turn, and the remaining named tests.
std::vector<CatalogueTest> build() {
    // A fixed seed, unlike the per-thread random_device seed in seed_arguments_json, so the
    // generated units, ranges and prices come from the same starting state in every process.
    Random random(20240706);
    // Drawn before any test is built, so the placeholder sizes do not depend on how many draws the
    // named tests consume.
    const auto counts = placeholder_counts(random);
    std::vector<CatalogueTest> out;
    out.reserve(kCatalogueTests);
    // Shared by both runs of named tests so they draw from the same generator state. A panel test
    // consumes no draws for its parameters, only for its price.
    const auto named = [&](std::string_view name) {
        CatalogueTest test{std::string(name), 0, {}};
        if (auto panel = panels().find(name); panel != panels().end()) {
            for (const auto& k : panel->second) {
                test.parameters.push_back(
                    parameter(std::string(k.name), std::string(k.unit), {k.min, k.max}));
            }
        } else {
            // Roughly three in ten generated tests start at 0; the rest start at 1 to 50. Panel
            // tests skip this branch and keep their table bounds.
            const double min = random.chance(0.3) ? 0.0 : static_cast<double>(1 + random.below(50));
            // The width is 5 to 204, so max always exceeds min. For example, min 12 with a draw of
            // 30 gives max 47.
            const double max = min + static_cast<double>(5 + random.below(200));
            test.parameters.push_back(
                parameter(std::string(name), std::string(weighted_unit(random)), {min, max}));
        }
        // Priced after the parameters are added, because the count feeds price_of. The
        // 14-parameter CBC panel gets the highest base.
        test.price = price_of(random, test.parameters.size());
        out.push_back(std::move(test));
    };
    // Entries 0 to 141, which appear before the placeholders in catalogue order.
    for (std::size_t i = 0; i < kNamedBeforePlaceholders; ++i) named(kNamedTests[i]);
    // Placeholders are named "Test 1" to "Test 100". Their parameters are "Parameter 1" and up,
    // which never match a choice key, so only the k == 5 line below gives them choices.
    for (std::size_t i = 0; i < kPlaceholders; ++i) {
        CatalogueTest test{"Test " + std::to_string(i + 1), 0, {}};
        // Each draw of a unit and range happens per parameter, in order. Only the 23
        // five-parameter placeholders reach k == 5.
        for (int k = 1; k <= counts[i]; ++k) {
            auto p = parameter("Parameter " + std::to_string(k), std::string(weighted_unit(random)),
                               placeholder_range(random));
            // Every fifth parameter of a placeholder is a qualitative one.
            if (k == 5) p.choices = {"Negative", "Positive", "Borderline"};
            test.parameters.push_back(std::move(p));
        }
        test.price = price_of(random, test.parameters.size());
        out.push_back(std::move(test));
    }
    // The remaining entries 142 to 231, appended after the placeholders to finish the 332.
    for (std::size_t i = kNamedBeforePlaceholders; i < kNamedTests.size(); ++i)
        named(kNamedTests[i]);
    return out;
}

}  // namespace

// Built on the first call; the static's initialisation runs once, even if several threads call it
// together. Callers receive a reference to the same vector each time.
const std::vector<CatalogueTest>& catalogue() {
    static const std::vector<CatalogueTest> tests = build();
    return tests;
}

// Writes the catalogue as a JSON array by hand: one object per test with id, name, price and
// parameters, each parameter an object with id, fieldType, name, unit, normal and choices.
std::string seed_arguments_json() {
    // Thread-local and seeded from random_device, so each thread draws its own ids without sharing
    // generator state. Every call produces new uuids, so repeated seeds never reuse an id.
    static thread_local Random random(std::random_device{}());
    std::string out = "[";
    // The first-element flags put a comma before every element but the first, for both the test
    // array and each parameter array.
    bool first_test = true;
    for (const auto& test : catalogue()) {
        if (!first_test) out += ',';
        first_test = false;
        out += "{\"id\":";
        append_json_string(out, random.uuid());
        out += ",\"name\":";
        append_json_string(out, test.name);
        // Every test is written with price 0 rather than its catalogue price, and the parameter
        // array opens here and is closed by "]}" after the loop.
        out += ",\"price\":0,\"parameters\":[";
        bool first_parameter = true;
        for (const auto& p : test.parameters) {
            if (!first_parameter) out += ',';
            first_parameter = false;
            out += "{\"id\":";
            append_json_string(out, random.uuid());
            // Every parameter is written as Numeric with an empty choices list. Only the names,
            // units and normal ranges are taken from the catalogue.
            out += ",\"fieldType\":\"Numeric\",\"name\":";
            append_json_string(out, p.name);
            out += ",\"unit\":";
            append_json_string(out, p.unit);
            out += ",\"normal\":";
            out += range_to_json(p.normal);
            // Closes the parameter object; choice lists held in the catalogue are not written.
            out += ",\"choices\":[]}";
        }
        out += "]}";
    }
    // Closes the outer array. With the 332 built tests, the result is never just "[]".
    out += ']';
    return out;
}

}  // namespace oru::bench
