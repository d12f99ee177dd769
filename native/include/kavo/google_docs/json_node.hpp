#pragma once

// Reading Google Docs JSON: a node remembers its place so that errors name the field's path,
// and readers apply the loader's defaults (absent fields, nulls that count as empty).

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kavo::google_docs {

// A value outside what the format allows where the walk reads it; a ValueError in Python.
class OutOfRange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tables whose grids would pass the walk's cell budget; the loader's TableTooLargeError in Python.
class TableTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of the wrong kind where the walk reads into it; a TypeError in Python.
class WrongKind : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A required field that is missing; a KeyError in Python, whose message is the key.
class MissingKey : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nesting beyond the walk's depth limit; a ValueError in Python.
class TooDeep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value in its place in the document: the parent chain spells its path.
struct Node {
  simdjson::dom::element value;
  const Node* parent = nullptr;
  std::string_view key;  // a member name, or the root's name when there is no parent
  std::size_t index = 0;
  bool is_item = false;  // an array item, named by its index

  Node child(std::string_view member, simdjson::dom::element element) const { return {element, this, member, 0, false}; }
  Node item(std::size_t position, simdjson::dom::element element) const { return {element, this, {}, position, true}; }

  // The value as an object or an array; the kind must have been checked.
  simdjson::dom::object as_object() const {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) throw std::logic_error("read as an object: " + path());
    return object;
  }
  simdjson::dom::array as_array() const {
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) throw std::logic_error("read as an array: " + path());
    return array;
  }

  std::string path() const;
  simdjson::dom::element_type type() const { return value.type(); }
  bool is_null() const { return value.is_null(); }
};

std::string_view kind_name(simdjson::dom::element_type type);
[[noreturn]] void wrong_kind(const Node& node, std::string_view expected);

// The value's truth as Python's bool() sees it.
bool truthy(simdjson::dom::element value);

// The member `key` of an object node; a repeated name reads as its last value.
std::optional<Node> member(const Node& object, std::string_view key);

// Object and array members: absent gives nothing (the empty default); anything but the kind fails,
// null included unless `null_is_empty`.
std::optional<Node> object_member(const Node& object, std::string_view key, bool null_is_empty = false);
std::optional<Node> array_member(const Node& object, std::string_view key);

// A string member; absent or null gives `fallback`.
std::string_view string_member(const Node& object, std::string_view key, std::string_view fallback = {});

// A member that is only tested for truth and, when true, used as text: false, null, "" and other
// empty values give ""; a true value that is not a string fails.
std::string_view truthy_string_member(const Node& object, std::string_view key);

bool truthy_member(const Node& object, std::string_view key);

// A whole number member; absent gives `fallback`, null or another kind fails.
std::int64_t integer_member(const Node& object, std::string_view key, std::int64_t fallback);

void require_object(const Node& node);
void require_array(const Node& node);

// Whether an object node has no members.
bool is_empty_object(const Node& object);

// Several members of an object node in one pass; a repeated name reads as its last value.
template <std::size_t N>
std::array<std::optional<Node>, N> members(const Node& object, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<Node>, N> found;
  for (const auto field : object.as_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (field.key == keys[i]) found[i] = object.child(keys[i], field.value);
    }
  }
  return found;
}

// Calls `visit(item_node)` for every item of an array node, in order.
template <class Visit>
void for_each_item(const Node& array, Visit&& visit) {
  std::size_t position = 0;
  for (const auto item : array.as_array()) visit(array.item(position++, item));
}

// An object keyed by id, indexed on first use; a repeated id reads as its last value.
class IdMap {
 public:
  IdMap() = default;
  explicit IdMap(std::optional<Node> node) : node_(node) {}

  // The entry for `id`, which must be an object; nothing when the map lacks it.
  std::optional<Node> find(std::string_view id);

 private:
  std::optional<Node> node_;
  bool indexed_ = false;
  std::unordered_map<std::string_view, simdjson::dom::element> entries_;
};

}  // namespace kavo::google_docs
