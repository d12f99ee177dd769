#include "registry.hpp"

namespace kavo::bindings {

void register_text(nanobind::module_& m);

void register_all(nanobind::module_& m) { register_text(m); }

}  // namespace kavo::bindings
