/*
 * Has CPython copy the code points into a buffer sized beforehand, and builds a new Python string
 * on return.
 */
#pragma once

// Python str <-> std::u32string, one char32_t per code point, so that engine
// offsets are Python indices.

#include <nanobind/nanobind.h>

#include <string>

NAMESPACE_BEGIN(NB_NAMESPACE)
NAMESPACE_BEGIN(detail)

template <>
struct type_caster<std::u32string> {
  NB_TYPE_CASTER(std::u32string, const_name("str"))

  bool from_python(handle src, uint8_t, cleanup_list*) noexcept {
    if (!PyUnicode_Check(src.ptr())) {
      return false;
    }
    const Py_ssize_t length = PyUnicode_GetLength(src.ptr());
    value.resize(static_cast<std::size_t>(length));
    // An empty string needs no copy. The final 0 asks for no terminating null, so exactly `length`
    // elements suffice.
    if (length > 0 &&
        PyUnicode_AsUCS4(src.ptr(), reinterpret_cast<Py_UCS4*>(value.data()), length, 0) == nullptr) {
      // Failure is reported by returning false, so no Python error may stay pending.
      PyErr_Clear();
      return false;
    }
    return true;
  }

  static handle from_cpp(const std::u32string& text, rv_policy, cleanup_list*) noexcept {
    return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text.data(),
                                     static_cast<Py_ssize_t>(text.size()));
  }
};

NAMESPACE_END(detail)
NAMESPACE_END(NB_NAMESPACE)
