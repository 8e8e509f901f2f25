#include "kavrocheck/Walk.h"

#include <algorithm>

#include "engine/containers/ZipCode.h"

namespace kavrocheck {

using os::ErrorText;
using os::tFolderEntry;
using os::tHost;
using os::tPathType;

namespace {

// A Zip-Code set is read from the first of its parts that is there:
// whether name is a later part of a set with a part before it, which
// present tells of.
template <class tPresent>
bool IsReadWithAnEarlierPart(const std::string& name, tPresent present) {
  const auto part = ZipCodePart(name);
  if (!part || *part == 1 || KindFromExtension(name) != tKind::ZipCode) return false;
  for (unsigned earlier = 1; earlier < *part; ++earlier) {
    if (present(ZipCodeSibling(name, earlier))) return true;
  }
  return false;
}

// Whether name is the first part there of a set with later parts there.
template <class tPresent>
bool IsZipCodeSetStart(const std::string& name, tPresent present) {
  const auto part = ZipCodePart(name);
  if (!part || KindFromExtension(name) != tKind::ZipCode || IsReadWithAnEarlierPart(name, present)) return false;
  for (unsigned later = *part + 1; later <= ZipCodeParts; ++later) {
    if (present(ZipCodeSibling(name, later))) return true;
  }
  return false;
}

// Byte order of names.
bool Before(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

void Walk(tHost& host, const std::string& folder, std::vector<tWorkItem>& items) {
  std::vector<tFolderEntry> entries;
  if (const int error = host.ListFolder(folder, entries); error != 0) {
    items.push_back({folder, false, tKind::Prg, "cannot read the folder: " + ErrorText(error)});
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const tFolderEntry& a, const tFolderEntry& b) { return Before(a.Name, b.Name); });
  // The files of the folder by name, for the parts of Zip-Code sets: a set
  // is checked once, as its first file.
  const auto find = [&](const std::string& name) -> const tFolderEntry* {
    const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const tFolderEntry& a, const std::string& b) { return Before(a.Name, b); });
    return at != entries.end() && at->Name == name ? &*at : nullptr;
  };
  const auto has = [&](const std::string& name) { return find(name) != nullptr; };
  const auto isRegular = [](const tFolderEntry* entry) {
    return entry->Type == tPathType::RegularFile && entry->Error == 0;
  };
  for (const tFolderEntry& entry : entries) {
    const std::string path = JoinPath(folder, entry.Name);
    if (IsReadWithAnEarlierPart(entry.Name, has)) {
      // Read with its set's first part, unless that part cannot be read:
      // then it is counted, and named when skipped files are.
      const tFolderEntry* first = nullptr;
      for (unsigned part = 1; first == nullptr; ++part) first = find(ZipCodeSibling(entry.Name, part));
      if (!isRegular(first)) {
        tWorkItem item{path, false, tKind::Prg, {}};
        item.Skip = tSkipReason::ZipCodePart;
        items.push_back(std::move(item));
      }
      continue;
    }
    // A set's first part that is no regular file is the set's error.
    if (!isRegular(&entry) && entry.Error == 0 && IsZipCodeSetStart(entry.Name, has)) {
      items.push_back({path, false, tKind::ZipCode, "not a regular file: the first part of a Zip-Code set"});
      continue;
    }
    if (entry.Error != 0) {
      items.push_back({path, false, KindFromExtension(entry.Name).value_or(tKind::Prg),
                       "cannot read: " + ErrorText(entry.Error)});
      continue;
    }
    // Skipped files stay in the list, so that they are counted and, when
    // asked for, named in the order of the report.
    const auto skip = [&](tSkipReason why) {
      tWorkItem item{path, false, tKind::Prg, {}};
      item.Skip = why;
      items.push_back(std::move(item));
    };
    switch (entry.Type) {
      case tPathType::Folder: Walk(host, path, items); break;
      case tPathType::RegularFile:
        if (const auto kind = KindFromExtension(entry.Name)) {
          tWorkItem item{path, false, kind, {}};
          item.Walked = true;
          items.push_back(std::move(item));
        } else {
          skip(tSkipReason::NotC64Kind);
        }
        break;
      case tPathType::Other:  // a FIFO could block the walk for ever
      case tPathType::CharacterDevice:
      case tPathType::BlockDevice: skip(tSkipReason::SpecialFile); break;
      case tPathType::LinkToFolder: skip(tSkipReason::LinkToFolder); break;  // as find does
    }
  }
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::vector<tWorkItem> CollectWork(tHost& host, const std::vector<std::string>& paths) {
  std::vector<tWorkItem> items;
  for (const std::string& path : paths) {
    // A Zip-Code set is read from its first file named: its other files
    // named beside that one are read with it.
    const auto isNamed = [&](const std::string& part) {
      return std::find(paths.begin(), paths.end(), part) != paths.end();
    };
    if (IsReadWithAnEarlierPart(path, isNamed)) continue;
    if (path == "-") {
      items.push_back({path, true, std::nullopt, {}, tDetect::Everything});
      continue;
    }
    // A named file whose extension tells nothing is a program, unless its
    // content is an archive.
    const std::optional<tKind> named = KindFromExtension(path);
    tPathType type{};
    if (const int error = host.TypeOf(path, type); error != 0) {
      items.push_back({path, false, named.value_or(tKind::Prg), "cannot open: " + ErrorText(error)});
    } else if (type == tPathType::Folder || type == tPathType::LinkToFolder) {
      Walk(host, path, items);  // a link named on the command line is followed, as find does
    } else if (type == tPathType::CharacterDevice || type == tPathType::BlockDevice) {
      // /dev/zero never ends; a device is never opened.
      items.push_back({path, false, named.value_or(tKind::Prg),
                       std::string(type == tPathType::CharacterDevice ? CharacterDeviceText : BlockDeviceText)});
    } else {
      items.push_back({path, false, named, {}});
    }
  }
  return items;
}

}  // namespace kavrocheck
