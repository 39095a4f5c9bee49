/*
 * Answers from the map when it can, and probes the library only on a source's first question.
 */
#include "server/tagwriter/writable_sources.hpp"

namespace quillet::tagwriter {

bool WritableSources::writable(std::int64_t source_id) {
    if (auto flag = flags_.find(source_id); flag != flags_.end()) return flag->second;
    return flags_[source_id] = library_.probe_writable_again(source_id);
}

}  // namespace quillet::tagwriter
