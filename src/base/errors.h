// Errors raised inside the module.  They never cross an export: the entry
// points turn them into return codes.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlane::base {

class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A broken invariant of a list (wrong signature, bad index).
class AssertionFailure : public PluginError {
 public:
  AssertionFailure() : PluginError("Assertion failure") {}
};

inline constexpr const char* kInvalidCallParameters = "Invalid call parameters";

}  // namespace vorlane::base
