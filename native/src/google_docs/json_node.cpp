/*
 * Reads typed members out of a parsed simdjson tree and reports a value of the wrong kind together
 * with its place in the document. The accessors build on member, which wraps the value it finds in
 * a child Node; the parent links let path spell out the location when wrong_kind throws. They
 * differ in how they treat absent, null and falsy values, so the choice of accessor decides which
 * input is refused.
 */
#include "kavo/google_docs/json_node.hpp"

#include <vector>

namespace kavo::google_docs {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::string Node::path() const {
  std::vector<const Node*> chain;
  for (const Node* node = this; node != nullptr; node = node->parent) chain.push_back(node);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& node = **it;
    // Items add "[index]" without a dot and keys add a dot unless they come first, as in
    // body.content[3].paragraph; a root without a key adds nothing.
    if (node.is_item) {
      out += '[' + std::to_string(node.index) + ']';
    } else if (!node.key.empty()) {
      if (!out.empty()) out += '.';
      out += node.key;
    }
  }
  return out.empty() ? std::string("document") : out;
}

std::string_view kind_name(element_type type) {
  switch (type) {
    case element_type::ARRAY:
      return "array";
    case element_type::OBJECT:
      return "object";
    case element_type::STRING:
      return "string";
    case element_type::BOOL:
      return "boolean";
    case element_type::NULL_VALUE:
      return "null";
    default:
      return "number";
  }
}

// Never returns: integer_member ends in this call and has no return after it.
void wrong_kind(const Node& node, std::string_view expected) {
  throw WrongKind(node.path() + ": expected " + std::string(expected) + ", got " + std::string(kind_name(node.type())));
}

// Null, false, zero, and empty strings, arrays and objects are falsy. The unchecked reads rely on
// the type tested by the switch.
bool truthy(element value) {
  switch (value.type()) {
    case element_type::NULL_VALUE:
      return false;
    case element_type::BOOL:
      return value.get_bool().value_unsafe();
    case element_type::STRING:
      return !value.get_string().value_unsafe().empty();
    case element_type::ARRAY:
      return value.get_array().value_unsafe().size() != 0;
    case element_type::OBJECT:
      return value.get_object().value_unsafe().size() != 0;
    case element_type::INT64:
      return value.get_int64().value_unsafe() != 0;
    case element_type::UINT64:
      return value.get_uint64().value_unsafe() != 0;
    case element_type::DOUBLE:
      return value.get_double().value_unsafe() != 0.0;
  }
  return false;
}

void require_object(const Node& node) {
  if (node.type() != element_type::OBJECT) wrong_kind(node, "an object");
}

void require_array(const Node& node) {
  if (node.type() != element_type::ARRAY) wrong_kind(node, "an array");
}

bool is_empty_object(const Node& object) { return object.as_object().size() == 0; }

// Scans to the end instead of stopping at the first match, so the last of duplicate keys wins.
std::optional<Node> member(const Node& object, std::string_view key) {
  std::optional<Node> found;
  for (const auto field : object.as_object()) {
    if (field.key == key) found = object.child(key, field.value);
  }
  return found;
}

std::optional<Node> object_member(const Node& object, std::string_view key, bool null_is_empty) {
  auto found = member(object, key);
  // Without null_is_empty, a null member falls through to require_object and is refused.
  if (!found || (null_is_empty && found->is_null())) return std::nullopt;
  require_object(*found);
  return found;
}

std::optional<Node> array_member(const Node& object, std::string_view key) {
  auto found = member(object, key);
  if (found) require_array(*found);
  return found;
}

std::string_view string_member(const Node& object, std::string_view key, std::string_view fallback) {
  const auto found = member(object, key);
  if (!found || found->is_null()) return fallback;
  if (found->type() != element_type::STRING) wrong_kind(*found, "a string");
  return found->value.get_string().value_unsafe();
}

std::string_view truthy_string_member(const Node& object, std::string_view key) {
  const auto found = member(object, key);
  // Falsy values of other kinds, such as 0 or [], read as empty here; only truthy non-strings are
  // refused.
  if (!found || !truthy(found->value)) return {};
  if (found->type() != element_type::STRING) wrong_kind(*found, "a string");
  return found->value.get_string().value_unsafe();
}

bool truthy_member(const Node& object, std::string_view key) {
  const auto found = member(object, key);
  return found && truthy(found->value);
}

std::int64_t integer_member(const Node& object, std::string_view key, std::int64_t fallback) {
  const auto found = member(object, key);
  if (!found) return fallback;
  if (found->type() == element_type::INT64) return found->value.get_int64().value_unsafe();
  // A UINT64 value is one too large for int64, so it gets its own message.
  if (found->type() == element_type::UINT64) wrong_kind(*found, "a whole number within 64 bits");
  wrong_kind(*found, "a whole number");
}

std::optional<Node> IdMap::find(std::string_view id) {
  if (!node_) return std::nullopt;
  // The index is built at the first lookup, so a map of the wrong kind throws only once an id is
  // sought, and again at each later lookup because indexed_ stays false.
  if (!indexed_) {
    require_object(*node_);
    // Later duplicates replace earlier ones, the same rule as in member.
    for (const auto field : node_->as_object()) entries_.insert_or_assign(field.key, field.value);
    indexed_ = true;
  }
  const auto found = entries_.find(id);
  if (found == entries_.end()) return std::nullopt;
  Node entry = node_->child(found->first, found->second);
  require_object(entry);
  return entry;
}

}  // namespace kavo::google_docs
