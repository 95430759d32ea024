/*
 * Turns one row of the print paper settings table into a PrintPaperSettings record, reading each
 * member from the column of the same name with the reader for its type: text, 32-bit integer or
 * boolean.
 */
#include "atoms/base/models.hpp"

#include "utils/helpers/db.hpp"

namespace oru {

PrintPaperSettings print_paper_settings_from_row(const db::Row& row) {
    // The designated initialisers must follow the struct's member order, so reordering the struct
    // without this list stops the build.
    return {
        .name = row.text("name"),
        .name_font_family = row.text("name_font_family"),
        .name_font_size = row.int32("name_font_size"),
        .description = row.text("description"),
        .description_font_family = row.text("description_font_family"),
        .description_font_size = row.int32("description_font_size"),
        .address = row.text("address"),
        .phone_number = row.text("phone_number"),
        .note = row.text("note"),
        .show_address = row.boolean("show_address"),
        .show_phone_number = row.boolean("show_phone_number"),
        .show_note = row.boolean("show_note"),
        .mode = row.text("mode"),
        .template_path = row.text("template_path"),
        .margin = row.int32("margin"),
        .brand_color = row.text("brand_color"),
    };
}

}  // namespace oru
