#pragma once

#include <string>

#include "kavo/google_docs/walker.hpp"

namespace kavo::google_docs {

// One level of tab, table-of-contents or table nesting, refused past the walker's limit.
class Walker::Nesting {
 public:
  explicit Nesting(Walker& walker) : walker_(walker) {
    if (walker_.depth_ >= walker_.max_depth_) {
      throw TooDeep("Google Docs document nests tabs, tables of contents and tables deeper than the limit of " +
                    std::to_string(walker_.max_depth_) + " levels (max_nesting_depth)");
    }
    ++walker_.depth_;
  }
  ~Nesting() { --walker_.depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  Walker& walker_;
};

}  // namespace kavo::google_docs
