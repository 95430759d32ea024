// The settings family's services: the print paper settings row, the interface language in the
// configuration store, and the copying of print templates into the assets folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "atoms/base/models.hpp"
#include "utils/types.hpp"

namespace oru {

namespace db {
class Pool;
}

// The single settings row; fails when the table has no row.
PrintPaperSettings retrieve_print_paper_settings(db::Pool& pool);

// Overwrites every member of the row but `template_path`.
void update_print_paper_settings(db::Pool& pool, const PrintPaperSettings& settings);

// Records `path` as the row's template path.
void update_template_path(db::Pool& pool, std::string_view path);

// The stored language: a missing "locale" key is stored as "en" first; "ar" is Arabic and any
// other stored text English (and left as it is).
Locale read_locale(db::Pool& pool);
void store_locale(db::Pool& pool, Locale locale);

// The MIME subtype that names a copied template of this extension ("JPG" → "jpeg"); none for an
// extension the program does not take as a template. Letter case is ignored.
std::optional<std::string_view> template_subtype(std::string_view extension);

// Copies the regular file `source` into `assets` as "print-paper-<uuid>.<subtype>", the subtype
// chosen by the source's extension; returns the copy's path. The copy's name takes nothing from
// `source` but that table's subtype. Fails, copying nothing, when the extension is missing or
// unknown or `source` is not a readable regular file; never replaces an existing file, and
// removes a copy it could not finish.
std::filesystem::path copy_template(const std::filesystem::path& source,
                                    const std::filesystem::path& assets);

}  // namespace oru
