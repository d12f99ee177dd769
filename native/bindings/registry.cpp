#include "registry.hpp"

namespace kavo::bindings {

void register_all(nanobind::module_& m) { (void)m; }

}  // namespace kavo::bindings
