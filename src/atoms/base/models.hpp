// The settings family's record: the print paper settings, with its row decoder.
#pragma once

#include <cstdint>
#include <string>

#include "utils/reflect.hpp"

namespace oru {

namespace db {
class Row;
}

// The header of printed result sheets: the single row of "print_paper_settings".
// `template_path` is written only by `upload_template`.
struct PrintPaperSettings {
    std::string name;
    std::string name_font_family;
    std::int32_t name_font_size;
    std::string description;
    std::string description_font_family;
    std::int32_t description_font_size;
    std::string address;
    std::string phone_number;
    std::string note;
    bool show_address;
    bool show_phone_number;
    bool show_note;
    std::string mode;  // "Base", "Designless" or "Predesigned" (the table's CHECK)
    std::string template_path;
    std::int32_t margin;
    std::string brand_color;
};

// Reads the columns by name; a column that is missing or stored with another type fails the row.
PrintPaperSettings print_paper_settings_from_row(const db::Row& row);

}  // namespace oru

ORU_RECORD(oru::PrintPaperSettings, name, name_font_family, name_font_size, description,
           description_font_family, description_font_size, address, phone_number, note,
           show_address, show_phone_number, show_note, mode, template_path, margin, brand_color)
