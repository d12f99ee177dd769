#pragma once

// Reading Python values the way Python itself reads them, shared by the binding files.

#include <nanobind/nanobind.h>

#include <string>

namespace kavo::bindings {

inline std::string type_name_of(nanobind::handle value) { return nanobind::type_name(value.type()).c_str(); }

// `mapping.get(key)`, straight from the table when the mapping is a dict.
inline nanobind::object get_item(nanobind::handle mapping, nanobind::handle key) {
  if (!PyDict_Check(mapping.ptr())) return mapping.attr("get")(key);
  PyObject* value = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
  if (value == nullptr && PyErr_Occurred()) throw nanobind::python_error();
  return value == nullptr ? nanobind::none() : nanobind::borrow(value);
}

// `bool(value)`; an error its `__bool__` or `__len__` raises reaches the caller.
inline bool truth(nanobind::handle value) {
  const int result = PyObject_IsTrue(value.ptr());
  if (result < 0) throw nanobind::python_error();
  return result == 1;
}

}  // namespace kavo::bindings
