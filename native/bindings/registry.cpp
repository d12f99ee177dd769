/*
 * Runs the register function of each binding area on the one extension module it is given. The
 * functions are declared here by hand, so a new area needs both a declaration and a call in
 * register_all; a declaration without its call leaves that area out of the module.
 */
#include "registry.hpp"

namespace kavo::bindings {

void register_errors(nanobind::module_& m);
void register_text(nanobind::module_& m);
void register_chunking(nanobind::module_& m);
void register_geometry(nanobind::module_& m);
void register_parser(nanobind::module_& m);
void register_tables(nanobind::module_& m);
void register_regulation(nanobind::module_& m);
void register_regulation_tagging(nanobind::module_& m);
void register_regulation_chunking(nanobind::module_& m);
void register_google_docs(nanobind::module_& m);
void register_regulation_routing(nanobind::module_& m);

void register_all(nanobind::module_& m) {
  register_errors(m);
  register_text(m);
  register_chunking(m);
  register_geometry(m);
  register_parser(m);
  register_tables(m);
  register_regulation(m);
  register_regulation_tagging(m);
  register_regulation_chunking(m);
  register_google_docs(m);
  register_regulation_routing(m);
}

}  // namespace kavo::bindings
