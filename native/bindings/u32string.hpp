/*
 * Reads the string's internal buffer directly, widening each unit to char32_t, and hands four-byte
 * data back to CPython on return.
 */
#pragma once

// Python str <-> std::u32string, one element per code point, so that every
// offset the engine computes is a Python index.

#include <nanobind/nanobind.h>

#include <algorithm>
#include <string>

namespace nanobind::detail {

template <>
struct type_caster<std::u32string> {
  NB_TYPE_CASTER(std::u32string, const_name("str"))

  bool from_python(handle src, uint8_t, cleanup_list*) noexcept {
    PyObject* object = src.ptr();
    if (!PyUnicode_Check(object)) return false;
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object));
    const void* data = PyUnicode_DATA(object);
    value.resize(length);
    // CPython stores a string at 1, 2 or 4 bytes per code point, set by its widest one: "é" takes
    // the first case, "€" the second.
    switch (PyUnicode_KIND(object)) {
      case PyUnicode_1BYTE_KIND:
        std::copy_n(static_cast<const Py_UCS1*>(data), length, value.begin());
        break;
      case PyUnicode_2BYTE_KIND:
        std::copy_n(static_cast<const Py_UCS2*>(data), length, value.begin());
        break;
      default:
        std::copy_n(static_cast<const Py_UCS4*>(data), length, value.begin());
        break;
    }
    return true;
  }

  static handle from_cpp(const std::u32string& text, rv_policy, cleanup_list*) noexcept {
    // CPython copies the text into the narrowest kind that fits; on failure this is null with a
    // Python error set.
    return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text.data(), static_cast<Py_ssize_t>(text.size()));
  }
};

}  // namespace nanobind::detail
