/*
 * Reads and writes the single print paper settings row through fixed statements, and keeps the
 * interface language under one configuration key. It also copies print templates into the assets
 * folder. A copy runs in this order: the extension is looked up by template_subtype, the source is
 * opened and checked with fstat, and a new uuid-named file is created exclusively. The data then
 * goes over in 64 KiB reads, and the copy gets its permissions and is closed. Any failure after
 * the destination exists removes it.
 */
#include "atoms/base/settings_services.hpp"
#include "utils/helpers/uuid.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "utils/helpers/db.hpp"
#include "utils/helpers/store.hpp"
#include "utils/panic.hpp"

namespace oru {

// --- print paper settings -----------------------------------------------------------------

namespace {

constexpr std::string_view kSelectSettings = R"(SELECT * FROM "print_paper_settings";)";

// The placeholders bind in SET order and leave out template_path, so saving the settings never
// overwrites a path recorded by update_template_path.
constexpr std::string_view kUpdateSettings =
    "\n"
    "        UPDATE\n"
    "            \"print_paper_settings\"\n"
    "        SET\n"
    "            \"name\" = ?,\n"
    "            \"name_font_family\" = ?,\n"
    "            \"name_font_size\" = ?,\n"
    "            \"description\" = ?,\n"
    "            \"description_font_family\" = ?,\n"
    "            \"description_font_size\" = ?,\n"
    "            \"address\" = ?,\n"
    "            \"phone_number\" = ?,\n"
    "            \"note\" = ?,\n"
    "            \"show_address\" = ?,\n"
    "            \"show_phone_number\" = ?,\n"
    "            \"show_note\" = ?,\n"
    "            \"mode\" = ?,\n"
    "            \"margin\" = ?,\n"
    "            \"brand_color\" = ?\n"
    "        WHERE\n"
    "            \"id\" = 1;\n"
    "        ";

constexpr std::string_view kUpdateTemplatePath =
    "\n"
    "        UPDATE\n"
    "            \"print_paper_settings\"\n"
    "        SET\n"
    "            \"template_path\" = ?\n"
    "        WHERE\n"
    "            \"id\" = 1;\n"
    "        ";

}  // namespace

PrintPaperSettings retrieve_print_paper_settings(db::Pool& pool) {
    auto settings = pool.fetch_optional<PrintPaperSettings>(kSelectSettings, {},
                                                            &print_paper_settings_from_row);
    if (!settings) fail("the print paper settings table has no row");
    // Moves the strings out of the optional instead of copying them.
    return std::move(*settings);
}

void update_print_paper_settings(db::Pool& pool, const PrintPaperSettings& s) {
    // The arguments must match kUpdateSettings one for one: mode is followed by margin, with
    // template_path skipped just as the statement skips it.
    pool.execute(kUpdateSettings,
                 db::params(s.name, s.name_font_family, s.name_font_size, s.description,
                            s.description_font_family, s.description_font_size, s.address,
                            s.phone_number, s.note, s.show_address, s.show_phone_number,
                            s.show_note, s.mode, s.margin, s.brand_color));
}

void update_template_path(db::Pool& pool, std::string_view path) {
    pool.execute(kUpdateTemplatePath, db::params(path));
}

// --- locale -------------------------------------------------------------------------------

namespace {
constexpr std::string_view kLocaleKey = "locale";
}

Locale read_locale(db::Pool& pool) {
    const auto stored = get_config(pool, kLocaleKey);
    if (!stored) {
        // Storing the default means later reads find the key and take the branch below.
        store_locale(pool, Locale::en);
        return Locale::en;
    }
    // Only the exact text "ar" selects Arabic; "AR" or "ar-SA" reads as English.
    return *stored == "ar" ? Locale::ar : Locale::en;
}

void store_locale(db::Pool& pool, Locale locale) {
    // Writes only "ar" or "en", the two texts read_locale tells apart.
    set_config(pool, kLocaleKey, locale == Locale::ar ? "ar" : "en");
}

// --- print templates ----------------------------------------------------------------------

namespace {

struct MimeRow {
    std::string_view extension;  // lower case
    std::string_view mime;
};

// The picture and document types a template may have, sorted by extension.
constexpr std::array kTemplateTypes = {
    MimeRow{"avif", "image/avif"},    MimeRow{"bmp", "image/bmp"},
    MimeRow{"gif", "image/gif"},      MimeRow{"heic", "image/heic"},
    MimeRow{"ico", "image/x-icon"},   MimeRow{"jfif", "image/jpeg"},
    MimeRow{"jpe", "image/jpeg"},     MimeRow{"jpeg", "image/jpeg"},
    MimeRow{"jpg", "image/jpeg"},     MimeRow{"pdf", "application/pdf"},
    MimeRow{"png", "image/png"},      MimeRow{"svg", "image/svg+xml"},
    MimeRow{"svgz", "image/svg+xml"}, MimeRow{"tif", "image/tiff"},
    MimeRow{"tiff", "image/tiff"},    MimeRow{"txt", "text/plain"},
    MimeRow{"webp", "image/webp"},
};

// Checked at compile time: lower_bound in template_subtype needs ascending extensions, so a row
// added out of place stops the build.
static_assert(std::is_sorted(kTemplateTypes.begin(), kTemplateTypes.end(),
                             [](const MimeRow& a, const MimeRow& b) {
                                 return a.extension < b.extension;
                             }),
              "the template types are searched by halving");

// The text after the last "." of the final component; none when there is no ".", or the only
// one starts the name (".png" is a hidden file's name, not an extension).
std::optional<std::string> extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // Example: "photo.tar.png" gives "png"; "notes." gives an empty text, which copy_template
    // refuses; ".png" and "README" give none.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller and leaves -1, so the destructor skips it; copy_template
    // uses this to check close's result itself.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

[[noreturn]] void fail_errno(const std::string& what, int error) {
    // Appends the system's message for the error number after a colon, so each failure names both
    // the step and its cause.
    fail(what + ": " + std::strerror(error));
}

void write_all(int fd, const char* data, std::size_t size) {
    // write may take fewer bytes than asked, so the loop advances past what was written. Example:
    // 65536 bytes with 40000 written leaves 25536 for the next call. An interrupted call is
    // retried; any other error fails.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno("cannot write the template's copy", errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::string_view> template_subtype(std::string_view extension) {
    std::string lower(extension);
    // Folds only ASCII A–Z to lower case; other bytes, including non-ASCII letters, are compared
    // as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    const auto it = std::lower_bound(
        kTemplateTypes.begin(), kTemplateTypes.end(), lower,
        [](const MimeRow& row, const std::string& key) { return row.extension < key; });
    // lower_bound gives the first row not below the key, so an unknown key lands on a neighbour
    // and the equality test rejects it. Example: "jpeg2" lands on "jpg" and gives none.
    if (it == kTemplateTypes.end() || it->extension != lower) return std::nullopt;
    // The subtype is the MIME text after its last '/': "JPG" gives "jpg", which gives
    // "image/jpeg", which gives "jpeg". The view points into the constant table, so it stays valid
    // for the program's life.
    return it->mime.substr(it->mime.rfind('/') + 1);
}

std::filesystem::path copy_template(const std::filesystem::path& source,
                                    const std::filesystem::path& assets) {
    // The failure texts name neither the source nor its extension: both are the caller's input.
    const auto extension = extension_of(source);
    // Covers both a name with no usable dot and one that ends in a dot.
    if (!extension || extension->empty()) fail("the template's file name has no extension");
    const auto subtype = template_subtype(*extension);
    if (!subtype) fail("the template's file type is not one a template may have");

    // Opened without blocking and checked on the open descriptor: a FIFO, a device or a
    // directory named like a picture is refused, and nothing can swap the file in between.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal device
    // from becoming the controlling terminal.
    if (in.get() < 0) fail_errno("cannot open the template", errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) fail_errno("cannot read the template's attributes", errno);
    if (!S_ISREG(info.st_mode)) fail("the template is not a regular file");

    // The name takes the subtype, not the given extension, so "scan.JPG" and "scan.jfif" both
    // become print-paper-<uuid>.jpeg.
    const auto destination =
        assets / ("print-paper-" + new_uuid_v4() + "." + std::string(*subtype));
    // O_EXCL makes the open fail if the name already exists, and O_NOFOLLOW refuses a link, so no
    // existing file is written. The owner-only mode holds only until fchmod below.
    Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  S_IRUSR | S_IWUSR));
    // A failure here has created nothing, so this check sits before the block that removes a
    // partial copy.
    if (out.get() < 0) fail_errno("cannot create the template's copy", errno);

    // Every failure from here on happens after the destination exists, so the handler removes the
    // partial copy and rethrows the same exception.
    try {
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                fail_errno("cannot read the template", errno);
            }
            // A read of 0 bytes is end of file; an empty source gives an empty copy.
            if (n == 0) break;
            write_all(out.get(), buffer.data(), static_cast<std::size_t>(n));
        }
        // The copy keeps the source's permission bits, as a platform file copy does.
        if (::fchmod(out.get(), info.st_mode & 0777) != 0) {
            fail_errno("cannot set the template copy's permissions", errno);
        }
        // release comes before close so the destructor does not close the descriptor a second
        // time. A failed close fails the call, and the handler then removes the copy.
        if (::close(out.release()) != 0) fail_errno("cannot finish the template's copy", errno);
    } catch (...) {
        std::error_code ignored;
        // Removal errors are ignored so that the exception rethrown is the original failure.
        std::filesystem::remove(destination, ignored);
        throw;
    }
    // Returns the full path under assets; upload_template stores it as text.
    return destination;
}

}  // namespace oru
