#include <nanobind/nanobind.h>

#include <exception>

#include "kavo/chunking/piece_locator.hpp"
#include "kavo/parser/layout_statistics.hpp"
#include "kavo/text/pattern_error.hpp"
#include "registry.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

// The engine's own errors as the Python errors callers catch; nanobind maps the
// standard ones (invalid_argument to ValueError and so on) itself.
void translate_engine_error(const std::exception_ptr& error, void*) {
  try {
    std::rethrow_exception(error);
  } catch (const chunking::PieceNotFound& not_found) {
    const nb::str message = nb::str("Chunk {} not found in the provided elements.")
                                .format(nb::repr(nb::cast(not_found.piece())));
    PyErr_SetObject(PyExc_ValueError, message.ptr());
  } catch (const parser::NullValueError& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (const parser::UnknownPositionError& e) {
    PyErr_SetString(PyExc_KeyError, e.what());
  }
}

}  // namespace

void register_errors(nb::module_& m) {
  nb::register_exception_translator(&translate_engine_error);
  // The narrower class last: the translator registered last is asked first.
  const nb::object limit = nb::exception<text::MatchLimitError>(m, "MatchLimitError", PyExc_RuntimeError);
  nb::exception<text::MatchMemoryError>(m, "MatchMemoryError", limit);
}

}  // namespace kavo::bindings
