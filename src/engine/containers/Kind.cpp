#include "engine/containers/Kind.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/containers/Bytes.h"
#include "engine/containers/CbmFileType.h"
#include "engine/containers/DiskImage.h"
#include "engine/containers/Lynx.h"

namespace kavrocheck {

namespace {

std::string_view BaseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string LowerExtension(std::string_view name) {
  const std::string_view base = BaseName(name);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return Lower(base.substr(dot + 1));
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsPc64Extension(const std::string& extension) {
  return extension.size() == 3 && std::string_view("psur").find(extension[0]) != std::string_view::npos &&
         std::isdigit(static_cast<unsigned char>(extension[1])) && std::isdigit(static_cast<unsigned char>(extension[2]));
}

}  // namespace

std::string_view KindName(tKind kind) {
  switch (kind) {
    case tKind::Prg: return "prg";
    case tKind::P00: return "p00";
    case tKind::D64: return "d64";
    case tKind::D71: return "d71";
    case tKind::D81: return "d81";
    case tKind::T64: return "t64";
    case tKind::Lnx: return "lnx";
    case tKind::Crt: return "crt";
    case tKind::Zip: return "zip";
    case tKind::SevenZip: return "7z";
    case tKind::Lha: return "lha";
    case tKind::Tar: return "tar";
    case tKind::Gz: return "gz";
    case tKind::Bz2: return "bz2";
    case tKind::Xz: return "xz";
  }
  return "prg";
}

std::optional<tKind> KindFromExtension(std::string_view name) {
  const std::string extension = LowerExtension(name);
  if (extension == "prg") return tKind::Prg;
  if (extension == "d64") return tKind::D64;
  if (extension == "d71") return tKind::D71;
  if (extension == "d81") return tKind::D81;
  if (extension == "t64") return tKind::T64;
  if (extension == "lnx") return tKind::Lnx;
  if (extension == "crt") return tKind::Crt;
  if (IsPc64Extension(extension)) return tKind::P00;
  if (extension == "zip") return tKind::Zip;
  if (extension == "7z") return tKind::SevenZip;
  if (extension == "lha" || extension == "lzh") return tKind::Lha;
  if (extension == "tar" || extension == "tgz" || extension == "tbz2" || extension == "txz") return tKind::Tar;
  const std::string base = Lower(BaseName(name));
  const bool tarInside = EndsWith(base, ".tar." + extension);
  if (extension == "gz") return tarInside ? tKind::Tar : tKind::Gz;
  if (extension == "bz2") return tarInside ? tKind::Tar : tKind::Bz2;
  if (extension == "xz") return tarInside ? tKind::Tar : tKind::Xz;
  return std::nullopt;
}

std::string CompressedFileName(std::string_view outerName) {
  const std::string_view base = BaseName(outerName);
  const std::string extension = LowerExtension(base);
  if (extension == "gz" || extension == "bz2" || extension == "xz") return std::string(base.substr(0, base.size() - extension.size() - 1));
  return std::string(base);
}

std::string_view Pc64TypeFromExtension(std::string_view name) {
  const char letter = LowerExtension(name).c_str()[0];
  const std::string_view type = CbmFileTypeOfLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  return letter == 'd' || type == UnknownFileType ? "PRG" : type;
}

tKind KindFromContent(std::span<const std::uint8_t> bytes) {
  if (bytes::StartsWith(bytes, std::string_view("C64File\0", 8))) return tKind::P00;
  if (bytes::StartsWith(bytes, "C64 CARTRIDGE")) return tKind::Crt;
  if (bytes::StartsWith(bytes, "C64") && bytes.size() >= 64) {
    // "C64 tape image file", "C64S tape file", ...
    std::string magic(bytes.begin(), bytes.begin() + 32);
    for (char& c : magic) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (magic.find("tape") != std::string::npos) return tKind::T64;
  }
  if (LooksLikeLynx(bytes)) return tKind::Lnx;
  if (const auto disk = DiskKindFromSize(bytes.size())) return *disk;
  return tKind::Prg;
}

}  // namespace kavrocheck
