// The field table of a record: every field's name, offset and kind, declared once right
// under the record and checked at compile time against it. A table must name every
// byte of its record, in order, with no gap and no overlap, and each field's offset
// must be the one its layout gives, so a tool that walks the table (the board tool's
// show, load and check) reads the bytes exactly as the programs write them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "records/types.h"

namespace morvane::records {

enum class FieldType : std::uint8_t {
  kByte,     // unsigned 8-bit number
  kChar,     // one character
  kBool,     // boolean byte, 0 or 1
  kInt16,    // 16-bit signed integer
  kWord16,   // 16-bit unsigned word
  kInt32,    // 32-bit signed integer
  kText,     // short text: length byte and `count` characters
  kLetters,  // flag letter set, "@" to "_"
  kOptions,  // option set of `count` numbered options
  kSpare,    // bytes no program interprets
  kArray,    // `count` entries of `element`
  kRecord,   // a record of its own, with its own table
};

struct Layout;

struct Kind {
  FieldType type{};
  std::size_t size = 0;
  std::size_t count = 0;  // text capacity, number of options, or of array entries
  const Kind* element = nullptr;
  const Layout* layout = nullptr;
};

// What a field holds beyond its kind, said in its table rather than read from its name,
// and so the rules the programs keep for it: a password (never put on a screen by show,
// kept out of every listing and of the board's history, and in the board's own files
// stored in upper case, as the board compares it), a folder of the board (a DOS path
// that check looks for), a fact about the person behind an account (real name, address,
// phone, birth date and the like: a new account made like another starts with them
// blank), or a value of which the board reads only some: a conference letter ("@" or "A"
// to "Z", 0 in a record left unset), a storage type ("J" or "F", 0 when unset), colour
// numbers (0 to 15 each) or a choice of five (0 to 4); or a file the board opens by a
// name of up to 8 characters without an extension (a start menu, the bulletin file),
// stored in upper case, or a date MM/DD/YY.
enum class FieldRole : std::uint8_t {
  kPlain,
  kPassword,
  kPath,
  kPersonal,
  kConference,
  kStorageType,
  kColours,
  kChoiceOfFive,
  kFileName,
  kDate,
};

struct Field {
  std::string_view name;
  std::size_t offset = 0;
  const Kind* kind = nullptr;
  // The entries of an array that carry names of their own (the string table's
  // keywords); empty for an array numbered from 0.
  std::span<const std::string_view> entryNames{};
  FieldRole role = FieldRole::kPlain;
};

struct Layout {
  std::string_view name;
  std::size_t size = 0;
  std::span<const Field> fields;
};

// The field table of record R, given by MORVANE_LAYOUT beside the declaration.
template <class R>
struct LayoutOf;

template <class T>
concept HasLayout = requires {
  LayoutOf<T>::value;
};

template <class T>
struct KindOf {
  static_assert(HasLayout<T>, "a field of a type that has no kind and no field table");
  static constexpr Kind value{FieldType::kRecord, sizeof(T), 0, nullptr, &LayoutOf<T>::value};
};
template <>
struct KindOf<std::uint8_t> {
  static constexpr Kind value{FieldType::kByte, 1};
};
template <>
struct KindOf<char> {
  static constexpr Kind value{FieldType::kChar, 1};
};
template <>
struct KindOf<Bool8> {
  static constexpr Kind value{FieldType::kBool, 1};
};
template <>
struct KindOf<Le16> {
  static constexpr Kind value{FieldType::kInt16, 2};
};
template <>
struct KindOf<LeU16> {
  static constexpr Kind value{FieldType::kWord16, 2};
};
template <>
struct KindOf<Le32> {
  static constexpr Kind value{FieldType::kInt32, 4};
};
template <>
struct KindOf<FlagLetterSet> {
  static constexpr Kind value{FieldType::kLetters, 4};
};
template <std::size_t N>
struct KindOf<ShortText<N>> {
  static constexpr Kind value{FieldType::kText, N + 1, N};
};
template <std::size_t B>
struct KindOf<OptionSet<B>> {
  static constexpr Kind value{FieldType::kOptions, B, B * 8};
};
template <class T, std::size_t N>
struct KindOf<std::array<T, N>> {
  static constexpr Kind value{FieldType::kArray, sizeof(std::array<T, N>), N, &KindOf<T>::value};
};

// A stretch of bytes of the given size that no program interprets, shown as hex.
template <std::size_t N>
struct SpareKind {
  static constexpr Kind value{FieldType::kSpare, N, N};
};

// Builds one table entry; an offset other than the layout's stops the compilation
// (a throw cannot be evaluated in a constant expression).
constexpr Field MakeField(std::string_view name, std::size_t offset, std::size_t layoutOffset,
                          const Kind* kind, std::span<const std::string_view> entryNames = {},
                          FieldRole role = FieldRole::kPlain) {
  if (offset != layoutOffset) throw "a field is not at the offset its layout gives";
  return Field{name, offset, kind, entryNames, role};
}

// True when the fields cover the record's bytes in order, each right behind the one
// before, and named entries are as many as their array's entries.
constexpr bool CoversRecord(const Layout& layout) {
  std::size_t next = 0;
  for (const Field& f : layout.fields) {
    if (f.offset != next || f.kind == nullptr) return false;
    if (!f.entryNames.empty() &&
        (f.kind->type != FieldType::kArray || f.entryNames.size() != f.kind->count)) {
      return false;
    }
    next = f.offset + f.kind->size;
  }
  return next == layout.size;
}

// True when no two fields of the table share a name.
constexpr bool NamesAreUnique(const Layout& layout) {
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    for (std::size_t j = i + 1; j < layout.fields.size(); ++j) {
      if (layout.fields[i].name == layout.fields[j].name) return false;
    }
  }
  return true;
}

}  // namespace morvane::records

// A field of its declared type's kind.
#define MORVANE_FIELD(Record, field, offset)                               \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset), \
                                &::morvane::records::KindOf<decltype(Record::field)>::value)
// A field of its declared type's kind that holds a password, a folder of the board, or
// a fact about the person behind an account.
#define MORVANE_PASSWORD(Record, field, offset)                                                  \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset),                       \
                                &::morvane::records::KindOf<decltype(Record::field)>::value, {}, \
                                ::morvane::records::FieldRole::kPassword)
#define MORVANE_PATH(Record, field, offset)                                                      \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset),                       \
                                &::morvane::records::KindOf<decltype(Record::field)>::value, {}, \
                                ::morvane::records::FieldRole::kPath)
#define MORVANE_PERSONAL(Record, field, offset)                                                  \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset),                       \
                                &::morvane::records::KindOf<decltype(Record::field)>::value, {}, \
                                ::morvane::records::FieldRole::kPersonal)
// A field of its declared type's kind with one of the other roles: kConference,
// kStorageType, kColours, kChoiceOfFive, kFileName or kDate.
#define MORVANE_FIELD_ROLE(Record, field, offset, role)                                          \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset),                       \
                                &::morvane::records::KindOf<decltype(Record::field)>::value, {}, \
                                ::morvane::records::FieldRole::role)
// A field of bytes that no program interprets.
#define MORVANE_SPARE(Record, field, offset)                               \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset), \
                                &::morvane::records::SpareKind<sizeof(Record::field)>::value)
// A field read as another type of the same size (bytes that hold characters), its
// entries optionally named; the table's coverage check catches a size that differs.
#define MORVANE_FIELD_AS(Record, field, offset, Type, ...) \
  ::morvane::records::MakeField(                           \
      #field, offsetof(Record, field), (offset),           \
      &::morvane::records::KindOf<Type>::value __VA_OPT__(, ) __VA_ARGS__)
// An array whose entries carry the names given.
#define MORVANE_FIELD_NAMED(Record, field, offset, names)                                    \
  ::morvane::records::MakeField(#field, offsetof(Record, field), (offset),                   \
                                &::morvane::records::KindOf<decltype(Record::field)>::value, \
                                names)

// The field table of a record, in the namespace morvane::records, right under its
// declaration and its size check.
#define MORVANE_LAYOUT(Record, ...)                                          \
  template <>                                                                \
  struct LayoutOf<Record> {                                                  \
    static constexpr Field kFields[] = {__VA_ARGS__};                        \
    static constexpr Layout value{#Record, sizeof(Record), kFields};         \
  };                                                                         \
  static_assert(CoversRecord(LayoutOf<Record>::value),                       \
                #Record "'s field table does not name every byte in order"); \
  static_assert(NamesAreUnique(LayoutOf<Record>::value), #Record "'s field names repeat")
