// A small strict JSON reader for the report's tests: parses a whole text into a tree, or fails
// with the position of the first error, so that a test both checks that the output is valid JSON
// and reads its figures back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct TJson {
  enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
  bool B = false;
  double Num = 0;
  std::string Str;
  std::vector<TJson> Items;
  std::map<std::string, TJson> Fields;

  // Raises std::runtime_error with the offset when text is not one JSON value.
  static TJson Parse(const std::string& text);

  const TJson& operator[](const std::string& key) const;  // raises if absent
  const TJson& operator[](std::size_t i) const;           // raises if out of range
  bool Has(const std::string& key) const { return Fields.count(key) != 0; }
  std::int64_t Int() const { return static_cast<std::int64_t>(Num); }
  std::size_t Size() const { return Kind == Array ? Items.size() : Fields.size(); }
};
