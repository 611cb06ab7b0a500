/*
 * Turns each listed check and each completed check into one line of text and writes it to the
 * referenced output file, handing the status of that write to the caller.
 */
#include "runner/report/log_file.hpp"

#include "runner/report/format.hpp"

namespace runner {

platform::Status<> LogFileReport::on_check_listed(const check::CheckDescriptor& check,
                                                  std::string_view kind_word) {
  return file_.write_all(listing_log_line(check, kind_word));
}

platform::Status<> LogFileReport::on_check_result(const CompletedCheck& completed,
                                                  const RunState& /*state*/) {
  return file_.write_all(log_line(*completed.descriptor, completed.outcome, completed.exec_time));
}

}  // namespace runner
