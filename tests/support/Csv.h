// A CSV report read back as RFC 4180 has it, its columns found by the
// header's names: tests keep to the format, not to column numbers.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrocheck::testing {

class tCsv {
 public:
  explicit tCsv(const std::string& text) {
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        row.push_back(std::move(field));
        field.clear();
      } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        row.push_back(std::move(field));
        field.clear();
        (Header.empty() ? Header : Rows.emplace_back()) = std::move(row);
        row.clear();
        ++i;
      } else {
        field += c;
      }
    }
  }

  std::size_t ColumnOf(const std::string& name) const {
    for (std::size_t i = 0; i < Header.size(); ++i) {
      if (Header[i] == name) return i;
    }
    throw std::invalid_argument("no column " + name);
  }
  const std::string& At(std::size_t row, const std::string& column) const { return Rows.at(row).at(ColumnOf(column)); }
  // The first row whose file and entry are these; throws when there is none.
  std::size_t RowOf(const std::string& file, const std::string& entry = "") const {
    for (std::size_t row = 0; row < Rows.size(); ++row) {
      if (At(row, "file") == file && At(row, "entry") == entry) return row;
    }
    throw std::invalid_argument("no row for " + file + " " + entry);
  }

  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;
};

}  // namespace kavrocheck::testing
