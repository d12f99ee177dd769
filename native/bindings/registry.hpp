#pragma once

#include <nanobind/nanobind.h>

namespace kavo::bindings {

// One register function per area; each binding file defines its own.
void register_all(nanobind::module_& m);

}  // namespace kavo::bindings
