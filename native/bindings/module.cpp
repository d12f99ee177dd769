/*
 * Defines the _native extension module with its engine version function, leaving all other
 * bindings to register_all.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/string_view.h>

#include "kavo/core/version.hpp"
#include "registry.hpp"

namespace nb = nanobind;

NB_MODULE(_native, m) {
  m.doc() = "kavo_ferrant's C++ engine";
  m.def("engine_version", &kavo::core::engine_version);
  kavo::bindings::register_all(m);
}
