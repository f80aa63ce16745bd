/*
 * Reads and writes the student's code under a fixed current-user registry key and value. The code
 * is stored as a string with a terminating NUL, which the reader strips before normalising.
 */
#include "app/student_code.h"

#include "model/student_variant.h"

namespace meresszim {

std::string RememberedStudentCode(Registry& registry) {
  const auto key = registry.OpenKey(RegistryRoot::CurrentUser, kStudentCodeRegistryKey, RegistryAccess::QueryValue);
  if (!key.ok()) return {};
  OpenRegistryKey open(registry, key.value);
  // Reads at most 64 bytes. A missing key or value, or a value of another type, gives an empty
  // text.
  const auto data = registry.QueryValue(key.value, kStudentCodeRegistryValue, 64);
  if (!data.ok() || data.value.type != RegistryValueType::String) return {};
  std::string text = data.value.bytes;
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return NormalisedStudentCode(text).value_or(std::string());
}

bool RememberStudentCode(Registry& registry, const std::string& code) {
  const auto key = registry.CreateKey(RegistryRoot::CurrentUser, kStudentCodeRegistryKey, RegistryAccess::SetValue);
  if (!key.ok()) return false;
  OpenRegistryKey open(registry, key.value);
  return registry.SetValue(key.value, kStudentCodeRegistryValue, RegistryValueType::String, code + '\0') ==
         RegistryStatus::Success;
}

}  // namespace meresszim
