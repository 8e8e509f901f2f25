#include "engine/archives/Archive.h"

#include "engine/archives/MemoryFile.h"

#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <cstdio>
#include <vector>

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace engine {

using os::ErrorText;
using os::tInputFile;

namespace {

constexpr std::size_t SourceBlock = std::size_t{64} * 1024;

// The formats and filters the issue of collections needs, and no more:
// every further format is code that reads outside input.
// utf8Names: names are given in UTF-8 (tUtf8Names).
void SupportFormats(archive* a, bool bareFileOnly, bool utf8Names) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  if (!bareFileOnly) {
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_tar(a);
    // A zip name without the UTF-8 flag is in code page 437, as the
    // format says, not in whatever the system would guess; where it
    // cannot be given in UTF-8, its bytes are kept as they are.
    if (utf8Names) archive_read_set_format_option(a, "zip", "hdrcharset", "CP437");
  }
  // A bare compressed file; accepted only when a filter was found.
  archive_read_support_format_raw(a);
}

std::optional<tKind> KindOf(archive* a) {
  switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP: return tKind::Zip;
    case ARCHIVE_FORMAT_7ZIP: return tKind::SevenZip;
    case ARCHIVE_FORMAT_LHA: return tKind::Lha;
    case ARCHIVE_FORMAT_TAR: return tKind::Tar;
    case ARCHIVE_FORMAT_RAW:
      // Filter 0 is the outermost one that was found, "none" when none.
      switch (archive_filter_code(a, 0)) {
        case ARCHIVE_FILTER_GZIP: return tKind::Gz;
        case ARCHIVE_FILTER_BZIP2: return tKind::Bz2;
        case ARCHIVE_FILTER_XZ:
        case ARCHIVE_FILTER_LZMA: return tKind::Xz;
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

std::string_view CompressionName(tKind kind) {
  switch (kind) {
    case tKind::Bz2: return "bzip2";
    case tKind::Xz: return "xz";
    default: return "gzip";
  }
}

std::string MessageOf(archive* a, const char* otherwise) {
  const char* message = archive_error_string(a);
  return message != nullptr ? message : otherwise;
}

// While it lives, this thread's characters are UTF-8: libarchive gives an
// entry's name in the locale's characters, and in the "C" locale the
// program runs in, a name beyond ASCII (zip's UTF-8 names, 7z's, pax's)
// cannot be given at all. Only libarchive's calls that read headers are
// made under it.
class tUtf8Names {
 public:
#if defined(_WIN32)
  // Windows builds read no archives by default (no libarchive there); with
  // one, its names are as libarchive gives them.
  tUtf8Names() {}
  bool Active() const { return false; }
#else
  tUtf8Names() : Previous(Utf8() != locale_t{} ? uselocale(Utf8()) : locale_t{}) {}
  bool Active() const { return Previous != locale_t{}; }
  ~tUtf8Names() {
    if (Previous != locale_t{}) uselocale(Previous);
  }
  tUtf8Names(const tUtf8Names&) = delete;
  tUtf8Names& operator=(const tUtf8Names&) = delete;

 private:
  // One for each thread, made when first needed; none where the system
  // has no UTF-8 locale, and names beyond ASCII are then lost as before.
  static locale_t Utf8() {
    struct tKept {
      locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
      tKept() {
        if (Locale == locale_t{}) Locale = newlocale(LC_CTYPE_MASK, "UTF-8", locale_t{});  // macOS's name
      }
      ~tKept() {
        if (Locale != locale_t{}) freelocale(Locale);
      }
    };
    thread_local const tKept kept;
    return kept.Locale;
  }
  locale_t Previous;
#endif
};

class tLibArchive final : public tArchive {
 public:
  explicit tLibArchive(tInputFile& source) : Source(source), Buffer(SourceBlock), Handle(archive_read_new()) {}
  ~tLibArchive() override { archive_read_free(Handle); }
  tLibArchive(const tLibArchive&) = delete;
  tLibArchive& operator=(const tLibArchive&) = delete;

  // named: the kind the file's name promises, if any.
  bool Start(std::optional<tKind> named, std::string& error) {
    const bool bareFileOnly = named == tKind::Gz || named == tKind::Bz2 || named == tKind::Xz;
    if (Handle == nullptr) {
      error = "out of memory";
      return false;
    }
    // Also while the formats are set up: a name's conversion is fixed
    // then, to the characters of the locale of that moment.
    const tUtf8Names utf8;
    SupportFormats(Handle, bareFileOnly, utf8.Active());
    archive_read_set_callback_data(Handle, this);
    archive_read_set_read_callback(Handle, ReadCallback);
    if (Source.Seekable()) archive_read_set_seek_callback(Handle, SeekCallback);
    archive_entry* entry = nullptr;
    // The first header tells the format; it is handed out by Next.
    int status = archive_read_open1(Handle);
    if (status == ARCHIVE_OK) status = archive_read_next_header(Handle, &entry);
    const bool opened = status >= ARCHIVE_WARN;
    Empty = status == ARCHIVE_EOF;
    Detected = KindOf(Handle);
    if (!opened) {
      error = OpenError();
      return false;
    }
    if (!Detected) {
      // A name that promises compressed data and bytes that are not.
      error = bareFileOnly ? "not " + std::string(CompressionName(*named)) + " data" : "not an archive";
      return false;
    }
    First = entry;
    ArchiveKind = *Detected;
    return true;
  }

  // The archive kind, as far as the opening got: also when it failed.
  std::optional<tKind> Detected;
  bool IsEmpty() const { return Empty; }

  tKind Kind() const override { return ArchiveKind; }
  bool IsBareCompressedFile() const override {
    return (archive_format(Handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW;
  }

  bool Next(tArchiveEntry& next, std::string& error) override {
    if (Empty) return false;
    archive_entry* entry = First;
    First = nullptr;
    if (entry == nullptr) {
      const tUtf8Names utf8;
      const int status = archive_read_next_header(Handle, &entry);
      if (status == ARCHIVE_EOF) return false;
      if (status < ARCHIVE_WARN) {
        error = Classified("cannot read the next entry", LastName.empty() ? "" : " after the entry " + LastName);
        return false;
      }
    }
    const char* name = archive_entry_pathname(entry);
    next.Name = name != nullptr ? name : "";
    LastName = next.Name;
    next.IsFile = archive_entry_filetype(entry) == AE_IFREG;
    next.Encrypted = archive_entry_is_encrypted(entry) != 0;
    next.Size.reset();
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0) {
      next.Size = static_cast<std::uint64_t>(archive_entry_size(entry));
    }
    return true;
  }

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    const la_ssize_t got = archive_read_data(Handle, buffer, capacity);
    if (got < 0) {
      Error = Classified("cannot read the entry's data");
      return EIO;
    }
    delivered = static_cast<std::size_t>(got);
    return 0;
  }
  std::string LastError() const override { return Error; }
  std::uint64_t SourceBytes() const override { return Consumed; }

 private:
  // libarchive reports a failed read of the source in its own words; a
  // seek that the source cannot make means the format needs a file.
  std::string OpenError() {
    if (KindOf(Handle) == tKind::SevenZip && !Source.Seekable()) return "needs a seekable file";
    if (SourceError != 0) return Source.Describe(SourceError);
    return MessageOf(Handle, "cannot open the archive");
  }

  static la_ssize_t ReadCallback(archive* a, void* self, const void** data) {
    auto& me = *static_cast<tLibArchive*>(self);
    std::size_t delivered = 0;
    if (const int error = me.Source.Read(me.Buffer.data(), me.Buffer.size(), delivered); error != 0) {
      me.SourceError = error;
      archive_set_error(a, error, "%s", me.Source.Describe(error).c_str());
      return -1;
    }
    me.Consumed += delivered;
    if (delivered == 0) me.SourceEnded = true;
    *data = me.Buffer.data();
    return static_cast<la_ssize_t>(delivered);
  }

  static la_int64_t SeekCallback(archive* a, void* self, la_int64_t offset, int whence) {
    auto& me = *static_cast<tLibArchive*>(self);
    std::int64_t position = 0;
    if (const int error = me.Source.Seek(offset, whence, position); error != 0) {
      archive_set_error(a, error, "%s", ("seek error: " + ErrorText(error)).c_str());
      return ARCHIVE_FATAL;
    }
    return position;
  }

  // libarchive's words, after what they mean to a user: "truncated: ...",
  // "damaged: ..." or "encrypted: ..."; where, when given, follows the
  // kind ("truncated after the entry X: ..."). A failed read of the source
  // is already in the source's own words.
  std::string Classified(const char* otherwise, const std::string& where = {}) const {
    std::string message = MessageOf(Handle, otherwise);
    if (SourceError != 0) return message;
    std::string lower = message;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto says = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    const char* what = "damaged";
    if (says("encrypt") || says("passphrase") || says("password")) {
      what = "encrypted";
    } else if (SourceEnded || says("truncat") || says("premature") || says("unexpected end")) {
      what = "truncated";
    }
    return std::string(what) + where + ": " + message;
  }

  tInputFile& Source;
  std::vector<std::uint8_t> Buffer;
  archive* Handle;
  archive_entry* First = nullptr;
  bool Empty = false;  // the archive has no entry at all
  tKind ArchiveKind = tKind::Zip;
  std::string Error;
  int SourceError = 0;
  bool SourceEnded = false;  // the whole source was read
  std::string LastName;      // of the entry read last
  std::uint64_t Consumed = 0;
};

}  // namespace

std::unique_ptr<tArchive> tArchive::Open(tInputFile& source, std::optional<tKind> named, std::string& error) {
  auto archive = std::make_unique<tLibArchive>(source);
  if (!archive->Start(named, error)) return nullptr;
  return archive;
}

std::optional<tKind> tArchive::Detect(std::span<const std::uint8_t> bytes) {
  tMemoryFile file(bytes);
  tLibArchive archive(file);
  std::string error;
  archive.Start(std::nullopt, error);
  // Zeros read as an empty tar: bytes that hold no entry are no archive.
  if (archive.IsEmpty()) return std::nullopt;
  return archive.Detected;
}

}  // namespace engine
